#!/usr/bin/env bash
# Sets up, builds and runs every test. Tests that need a display run on a private Xvfb
# server; widget tests use Qt's offscreen platform. The formatting and the floors of src/
# (scripts/check-layers.py) are checked. Under CI the build treats warnings as errors, and
# the core libraries' and the tools' tests also run under AddressSanitizer and
# UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

if [ "${CI:-}" = "true" ]; then
    export MOVARO_CMAKE_ARGS="${MOVARO_CMAKE_ARGS:-} -DMOVARO_WERROR=ON"
fi
./scripts/setup.sh

status=0
if ! ./scripts/check-format.sh; then
    status=1
fi
if ! python3 ./scripts/check-layers.py; then
    status=1
fi

xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
    ctest --test-dir build --output-on-failure -j 2 --timeout 600 || status=1

if [ "${CI:-}" = "true" ] || [ "${MOVARO_SANITIZE:-}" = "1" ]; then
    MOVARO_BUILD_DIR=build-asan \
        MOVARO_CMAKE_ARGS="-DMOVARO_SANITIZE=ON -DMOVARO_GUI=OFF -DMOVARO_TOOLS=ON -DCMAKE_BUILD_TYPE=Debug" \
        ./scripts/setup.sh
    LSAN_OPTIONS="suppressions=$PWD/cmake/lsan.supp" xvfb-run -a -s "-screen 0 1280x1024x24 -noreset" \
        ctest --test-dir build-asan --output-on-failure -j 2 --timeout 600 || status=1
fi
exit $status
