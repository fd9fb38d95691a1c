#!/usr/bin/env bash
# Start-up cost of the program beside a bare Qt window of the same size: the median time from the
# start of the process until its window is mapped, and the median peak memory, over several runs
# on one Xvfb display of its own, each run in a scratch copy of sample/. Build first with
# tools/test.sh (or cmake --build build); then: bash bench/startup.sh [RUNS]
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages xvfb time

runs=${1:-15}
build=${BUILD:-build}
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null; rm -rf "$work"' EXIT

display=:$((100 + RANDOM % 800))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
export DISPLAY=$display
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
for _ in $(seq 50); do
    xdpyinfo > /dev/null 2>&1 && break || sleep 0.1
done

# One run: prints milliseconds to the mapped window and peak memory in KiB.
measure() {
    local program=$1 folder="$work/run"
    rm -rf "$folder" && cp -r sample "$folder"
    (cd "$folder" && "$build/bench/launch_until_mapped" /usr/bin/time -v -o "$work/rss" "$program") \
        > "$work/ms"
    echo "$(cat "$work/ms") $(awk -F": " "/Maximum resident/ { print \$2 }" "$work/rss")"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

build=$(realpath "$build")
for name in baseline program; do : > "$work/$name"; done
for _ in $(seq "$runs"); do
    measure "$build/bench/startup_baseline" >> "$work/baseline"
    measure "$build/app/tavrelpd" >> "$work/program"
done

read -r base_ms < <(cut -d' ' -f1 "$work/baseline" | median)
read -r prog_ms < <(cut -d' ' -f1 "$work/program" | median)
read -r base_kib < <(cut -d' ' -f2 "$work/baseline" | median)
read -r prog_kib < <(cut -d' ' -f2 "$work/program" | median)
awk -v runs="$runs" -v bm="$base_ms" -v pm="$prog_ms" -v bk="$base_kib" -v pk="$prog_kib" 'BEGIN {
    printf "%d runs each, medians\n", runs
    printf "%-10s %16s %16s\n", "", "to mapped (ms)", "peak RSS (MiB)"
    printf "%-10s %16.1f %16.1f\n", "baseline", bm, bk / 1024
    printf "%-10s %16.1f %16.1f\n", "program", pm, pk / 1024
    printf "%-10s %15.2fx %+15.1f\n", "program vs", pm / bm, (pk - bk) / 1024
}'
