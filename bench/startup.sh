#!/usr/bin/env bash
# Start-up cost of the program beside a bare Qt window of the same size and widgets: the time from
# the start of the process until it first draws into its own window, and the memory of the program
# and its guardian, over several runs on an Xvfb display of its own, each run in a scratch copy of
# sample/, the baseline reading the same three files first; each run's guardian is waited for
# before the next run. Build first with tools/test.sh; then:
#   bash bench/startup.sh [RUNS [PROGRAM...]]
# WM=openbox runs them under that window manager; TEMPLATE_MB=200 gives the folder's template that
# many megabytes more, for what a large template costs the program and its guardian. The programs
# (the baseline, then the program, or the ones given: two builds, say) run in turn within each
# round, in the other order every second round, so that they meet the same conditions; each is set
# beside the baseline by the median of the ratios of its paired runs, with the mean, median and
# range of its times.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages xvfb dbus-daemon ${WM:-}
manager=
source bench/display.sh
source bench/figures.sh

# Settings and state of their own, as a user's who has worked before: the first run's are kept.
export XDG_CONFIG_HOME="$work/config" XDG_STATE_HOME="$work/state"

runs=${1:-15}
build=$(realpath "${BUILD:-build}")
if [ -n "${WM:-}" ]; then
    "$WM" > "$work/wm.log" 2>&1 &
    manager=$!
    sleep 1
fi

# One run: prints milliseconds to the first drawing, the peak memory of the program and of its
# guardian, and the memory they hold together (each page once), in KiB.
measure() {
    local program=$1 folder="$work/run"
    rm -rf "$folder" && cp -r sample "$folder"
    if [ -n "${TEMPLATE_MB:-}" ]; then
        head -c "$((TEMPLATE_MB << 20))" /dev/zero | tr '\0' x >> "$folder/TavrelPD.dat"
    fi
    (cd "$folder" && "$build/bench/launch_until_painted" "$program")
}

programs=("$build/bench/startup_baseline")
if [ $# -gt 1 ]; then
    for program in "${@:2}"; do programs+=("$(realpath "$program")"); done
else
    programs+=("$build/app/tavrelpd")
fi
for index in "${!programs[@]}"; do : > "$work/$index"; done
for round in $(seq "$runs"); do
    order=("${!programs[@]}")
    if [ $((round % 2)) -eq 0 ]; then
        order=($(printf '%s\n' "${order[@]}" | tac))
    fi
    for index in "${order[@]}"; do
        measure "${programs[$index]}" >> "$work/$index"
    done
done

printf '%d runs each%s%s\n%-34s %9s %9s %17s %11s %11s %11s %11s %8s\n' "$runs" \
    "${WM:+, under $WM}" "${TEMPLATE_MB:+, a template of $TEMPLATE_MB MB more}" "" "median" "mean" \
    "range (ms)" "x baseline" "peak (MiB)" "guardian" "together" "+ MiB"
for index in "${!programs[@]}"; do
    paste -d' ' "$work/0" "$work/$index" | awk -v name="${programs[$index]#"$PWD/"}" "$figures_awk"'
        { n++; ms[n] = $5; ratio[n] = $5 / $1; kib[n] = $6; guard[n] = $7; all[n] = $8
          baseall[n] = $4; sum += $5
          if (n == 1 || $5 < low) low = $5
          if (n == 1 || $5 > high) high = $5 }
        END {
            printf "%-34s %9.2f %9.2f %8.2f-%-8.2f %10.3fx %11.1f %11.1f %11.1f %8.2f\n", name,
                median(ms, n), sum / n, low, high, median(ratio, n), median(kib, n) / 1024,
                median(guard, n) / 1024, median(all, n) / 1024,
                (median(all, n) - median(baseall, n)) / 1024
        }'
done
