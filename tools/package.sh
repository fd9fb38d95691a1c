#!/usr/bin/env bash
# Builds the Debian package, build/tavrelpd_VERSION_ARCH.deb, with Debian's own tools (debhelper,
# which also compresses the manual, installs the changelog and copyright, and hardens the build).
# It builds from a copy of the project, so that nothing is written beside it. Installs what is
# missing first.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
install_missing_packages debhelper dpkg-dev

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/tavrelpd"
tar --exclude='./build*' --exclude='./.git' -cf - . | tar -C "$work/tavrelpd" -xf -
(cd "$work/tavrelpd" && dpkg-buildpackage --build=binary --no-sign > "$work/log" 2>&1) ||
    { cat "$work/log" >&2; exit 1; }
mkdir -p build
rm -f build/tavrelpd_*.deb
mv "$work"/tavrelpd_*.deb build/
ls build/tavrelpd_*.deb
