#!/usr/bin/env bash
# Runs a command as a screen reader's user meets it: Orca on a D-Bus session of its own, with
# speech-dispatcher's generic module writing each thing Orca speaks as lines of SPOKEN.
# Usage: with_orca.sh SPOKEN COMMAND [ARGUMENT...]
# With TAVRELPD_ORCA_DEBUG set to a file, Orca writes its debug log there: which events it had,
# and when, and what it sent to speak.
set -euo pipefail
# Ends with the status of the background process PID, once it has ended: a trapped signal cuts a
# wait short, so it is waited for again.
exit_with() {
    local status=0
    while kill -0 "$1" 2> /dev/null; do
        wait "$1" || status=$?
    done
    exit "$status"
}
# dbus-run-session passes no signal on, so this script waits for it and hands a SIGTERM to what
# it runs, the session's bus and this script again within it, which then ends what it started.
if [ -z "${TAVRELPD_ORCA_SESSION:-}" ]; then
    TAVRELPD_ORCA_SESSION=1 dbus-run-session -- "$0" "$@" &
    session=$!
    trap 'pkill -TERM -P "$session" || true' TERM INT
    exit_with "$session"
fi
spoken=$1
shift
place=$(mktemp -d)
# The accessibility bus that this session's bus started for Orca (its launcher, the bus itself
# and the registry), which would outlive the session: each is told from any other by this
# session's own bus address in its environment.
accessibility_of_this_session() {
    local pid
    for pid in $(pgrep -u "$(id -u)" -f 'at-spi-bus-launcher|at-spi2-registryd|at-spi2/accessibility.conf'); do
        tr '\0' '\n' < "/proc/$pid/environ" 2> /dev/null |
            grep -qxF "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS" && echo "$pid"
    done
}
# Ends what this script started, and only that: Orca may take its time over its own goodbye once
# its bus is going, so what has not gone after two seconds is killed.
stop() {
    local started
    started="$(jobs -p) $(accessibility_of_this_session)"
    kill $started 2> /dev/null || true
    for _ in $(seq 20); do
        kill -0 $started 2> /dev/null || break
        sleep 0.1
    done
    kill -KILL $started 2> /dev/null || true
    rm -rf "$place"
}
trap stop EXIT
mkdir -p "$place/config/modules" "$place/log"
cat > "$place/config/speechd.conf" << EOF
AddModule "file" "sd_generic" "file.conf"
DefaultModule file
AudioOutputMethod "alsa"
AudioALSADevice "null"
EOF
cat > "$place/config/modules/file.conf" << EOF
GenericExecuteSynth "printf '%s\\\\n' \\'\$DATA\\' >> '$spoken'"
GenericLanguage "en" "en" "utf-8"
AddVoice "en" "MALE1" "plain"
EOF
export SPEECHD_ADDRESS="unix_socket:$place/speechd.sock"
speech-dispatcher --run-single --timeout 0 --config-dir "$place/config" \
    --module-dir /usr/lib/speech-dispatcher-modules --communication-method unix_socket \
    --socket-path "$place/speechd.sock" --log-dir "$place/log" > /dev/null 2>&1 &
# Beside any Orca already running, which it never ends; with the interpreter Orca itself names.
/usr/bin/python3 "$(dirname "$0")/orca_beside_others.py" \
    ${TAVRELPD_ORCA_DEBUG:+--debug-file="$TAVRELPD_ORCA_DEBUG"} > /dev/null 2>&1 &
# Orca says so once it listens.
for _ in $(seq 200); do
    grep -qs "Screen reader on" "$spoken" && break
    sleep 0.05
done
# In the background, so that a signal to this script reaches the command as well.
"$@" &
command=$!
trap 'kill -TERM "$command" 2> /dev/null' TERM INT
exit_with "$command"
