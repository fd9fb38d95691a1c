#!/usr/bin/env bash
# Builds the project and runs every test through CTest. With --sanitize the build and the tests
# run under AddressSanitizer and UndefinedBehaviorSanitizer, in a build folder of their own.
set -euo pipefail
cd "$(dirname "$0")/.."
source tools/packages.sh
# The tests of a lost display start an X server and a Wayland compositor of their own; those of
# the desktop's clients a window manager, an X drag-and-drop sender and a screen reader, the
# converter's stand-in built for Windows and run by Wine, and GIO with the desktop's databases.
install_missing_packages xvfb xdotool x11-utils weston qt6-wayland openbox python3-xlib \
    dbus-daemon at-spi2-core orca speech-dispatcher wine64 gcc-mingw-w64-x86-64 \
    libglib2.0-bin shared-mime-info desktop-file-utils

build=build
options=(-DTAVRELPD_WERROR=ON -DBUILD_TESTING=ON -DTAVRELPD_BENCH=ON)
if [ "${1:-}" = --sanitize ]; then
    build=build-sanitize
    options+=(-DTAVRELPD_SANITIZE=ON -DTAVRELPD_BENCH=OFF)
    # The toolkit's own libraries keep some memory for the whole run; our code gets no such pass.
    export LSAN_OPTIONS="suppressions=$PWD/tests/lsan.supp:print_suppressions=0"
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi

cmake -S . -B "$build" "${options[@]}"
cmake --build "$build" --parallel "$(nproc)"
# What the display tests need is installed above, so a display that does not start fails them.
# No test takes a minute, even under the sanitizers: one that hangs fails within five, rather than
# after CTest's own 25.
QT_QPA_PLATFORM=offscreen TAVRELPD_REQUIRE_DISPLAYS=1 ctest --test-dir "$build" --output-on-failure \
    --parallel "$(nproc)" --timeout 300
