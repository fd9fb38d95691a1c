#!/usr/bin/env bash
# Start-up cost of the program beside a bare Qt window of the same size: the median time from the
# start of the process until its window is mapped, and the median peak memory, over several runs
# on one Xvfb display of its own, each run in a scratch copy of sample/. Build first with
# tools/test.sh; then: bash bench/startup.sh [RUNS [PROGRAM...]]
# Several programs (two builds of it, say) are started in turn within each round, so that they
# meet the same conditions and their medians can be set side by side.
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
programs=("$build/bench/startup_baseline")
if [ $# -gt 1 ]; then
    for program in "${@:2}"; do programs+=("$(realpath "$program")"); done
else
    programs+=("$build/app/tavrelpd")
fi
for index in "${!programs[@]}"; do : > "$work/$index"; done
for _ in $(seq "$runs"); do
    for index in "${!programs[@]}"; do
        measure "${programs[$index]}" >> "$work/$index"
    done
done

printf '%d runs each, medians\n%-40s %16s %16s %12s\n' "$runs" "" "to mapped (ms)" "peak RSS (MiB)" \
    "x baseline"
for index in "${!programs[@]}"; do
    read -r ms < <(cut -d' ' -f1 "$work/$index" | median)
    read -r kib < <(cut -d' ' -f2 "$work/$index" | median)
    [ "$index" -eq 0 ] && base_ms=$ms
    awk -v name="${programs[$index]#"$PWD/"}" -v ms="$ms" -v kib="$kib" -v base="$base_ms" \
        'BEGIN { printf "%-40s %16.1f %16.1f %11.3fx\n", name, ms, kib / 1024, ms / base }'
done
