# Sourced by the benchmarks that run programs on a display: one Xvfb display of their own, which
# picks a free number itself and tells it once it listens, and one session bus of their own, as a
# desktop's programs have; `work` is a scratch folder, removed with the display at the end.
if [ -z "${TAVRELPD_BENCH_BUS:-}" ]; then
    TAVRELPD_BENCH_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
work=$(mktemp -d)
stop_display() {
    kill "$xvfb" ${manager:-} 2>/dev/null || true
    rm -rf "$work"
}
trap stop_display EXIT
exec {told}<> <(:)
Xvfb -displayfd "$told" -screen 0 1024x768x24 -nolisten tcp > "$work/xvfb.log" 2>&1 &
xvfb=$!
read -r -t 10 -u "$told" number || { echo "Xvfb did not start: $(cat "$work/xvfb.log")" >&2; exit 1; }
export DISPLAY=:$number
export XDG_RUNTIME_DIR="$work/runtime"
mkdir -m 700 "$XDG_RUNTIME_DIR"
