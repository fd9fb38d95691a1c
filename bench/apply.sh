#!/usr/bin/env bash
# An Apply end to end, beside the least it can cost: from the Return key's press (through XTEST,
# as a keyboard's) to tavrel.dat renamed into place and the program's main thread free again,
# for the program and for a bare line edit whose Return replaces the file by hand, durably
# (bench/apply_baseline). Each run starts the program in a fresh copy of sample/ whose template
# and data file are padded to the size asked, and times its first Apply and three later ones; the
# two programs run in turn within each round, in the other order every second round, on one Xvfb
# display and one session bus, each run's guardian waited for. Prints, for each size, the median
# of the paired ratios with their range, for the first Apply and for the later ones. Build first
# with tools/test.sh; then:
#   bash bench/apply.sh [RUNS [SIZE...]]      (sizes in KiB; 1 and 16384 when none are given)
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages xvfb dbus-daemon
source bench/display.sh
source bench/figures.sh

runs=${1:-11}
sizes=("${@:2}")
[ ${#sizes[@]} -gt 0 ] || sizes=(1 16384)
build=$(realpath "${BUILD:-build}")
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

# One run in a fresh folder: the first Apply's milliseconds, then the later ones'.
measure() {
    local program=$1 kib=$2 folder="$work/run"
    rm -rf "$folder" "$XDG_CONFIG_HOME" && cp -r sample "$folder"
    if [ "$kib" -gt 1 ]; then
        for file in TavrelPD.dat tavrel.dat; do
            head -c "$(((kib << 10) - 200))" /dev/zero | tr '\0' x >> "$folder/$file"
        done
    fi
    (cd "$folder" && "$build/bench/apply_until_idle" 3 "$program")
}

run_all() {
    local kib=$1
    : > "$work/base" && : > "$work/own"
    for round in $(seq "$runs"); do
        if [ $((round % 2)) -eq 1 ]; then
            measure "$build/bench/apply_baseline" "$kib" >> "$work/base"
            measure "$build/app/tavrelpd" "$kib" >> "$work/own"
        else
            measure "$build/app/tavrelpd" "$kib" >> "$work/own"
            measure "$build/bench/apply_baseline" "$kib" >> "$work/base"
        fi
    done
    paste -d' ' "$work/base" "$work/own" | awk -v kib="$kib" "$figures_awk"'
        { n++; first[n] = $5 / $1; baseFirst[n] = $1; ownFirst[n] = $5
          for (k = 2; k <= 4; k++) { m++; later[m] = $(k + 4) / $k; baseLater[m] = $k; ownLater[m] = $(k + 4) } }
        END {
            printf "%8d KiB  first  %7.2f ms against %7.2f ms: %5.2fx [%s]\n", kib, median(ownFirst, n),
                median(baseFirst, n), median(first, n), range(first, n)
            printf "%8s      later  %7.2f ms against %7.2f ms: %5.2fx [%s]\n", "", median(ownLater, m),
                median(baseLater, m), median(later, m), range(later, m)
        }'
}

echo "$runs runs each, paired; medians of the ratios to the replace by hand [their ranges]"
for kib in "${sizes[@]}"; do run_all "$kib"; done
