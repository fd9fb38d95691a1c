#!/usr/bin/env bash
# Start-up cost of the program beside a bare Qt window of the same size: the median time from the
# start of the process until its own window is mapped, and the median peak memory, over several
# runs on an Xvfb display of its own, each run in a scratch copy of sample/. Build first with
# tools/test.sh; then: bash bench/startup.sh [RUNS [PROGRAM...]]
# The programs (the baseline, then the program, or the ones given: two builds, say) are started
# in turn within each round, so that they meet the same conditions and their medians can be set
# side by side.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages xvfb

runs=${1:-15}
build=$(realpath "${BUILD:-build}")
work=$(mktemp -d)
trap 'kill "$xvfb" 2>/dev/null || true; rm -rf "$work"' EXIT

# The server picks a free display itself and tells its number once it listens.
exec {told}<> <(:)
Xvfb -displayfd "$told" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 10 -u "$told" number || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$number
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"

# One run: prints milliseconds to the mapped window and peak memory in KiB.
measure() {
    local program=$1 folder="$work/run"
    rm -rf "$folder" && cp -r sample "$folder"
    (cd "$folder" && "$build/bench/launch_until_mapped" "$program")
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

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

printf '%d runs each, medians\n%-40s %16s %16s %12s %12s\n' "$runs" "" "to mapped (ms)" \
    "peak RSS (MiB)" "x baseline" "+ MiB"
for index in "${!programs[@]}"; do
    read -r ms < <(cut -d' ' -f1 "$work/$index" | median)
    read -r kib < <(cut -d' ' -f2 "$work/$index" | median)
    if [ "$index" -eq 0 ]; then base_ms=$ms; base_kib=$kib; fi
    awk -v name="${programs[$index]#"$PWD/"}" -v ms="$ms" -v kib="$kib" -v base="$base_ms" \
        -v basekib="$base_kib" \
        'BEGIN { printf "%-40s %16.2f %16.1f %11.3fx %12.2f\n", name, ms, kib / 1024, ms / base, (kib - basekib) / 1024 }'
done
