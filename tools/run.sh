#!/usr/bin/env bash
# Builds the program and opens it on a scratch copy of sample/, so the bundled files stay as they
# are. Installs what is missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display to open a window on: run this from a desktop session, or under Xvfb." >&2
    exit 1
fi

cmake -S . -B build > /dev/null
cmake --build build --parallel "$(nproc)" --target tavrelpd

folder=$(mktemp -d "${TMPDIR:-/tmp}/tavrelpd-sample-XXXXXX")
# The program's guardian may still be putting the data file back when the program has gone: the
# folder goes once the program's lock on it is free.
trap 'flock "$folder" true 2>/dev/null; rm -rf "$folder"' EXIT
cp sample/* "$folder"
echo "Tavrel's folder: $folder"
build/app/tavrelpd "$folder"
