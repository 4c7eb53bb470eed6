#!/usr/bin/env bash
# Installs every Debian 12 package Movaro needs to build, run and test, then configures and
# builds into build/. Safe to run again: it installs only what is missing.
# Extra CMake arguments can be passed in MOVARO_CMAKE_ARGS; MOVARO_FUZZ=1 adds clang for the
# fuzz targets; MOVARO_BENCH=1 adds the converter that bench/quality_bench.sh compares with;
# MOVARO_PACKAGE=1 adds what scripts/package.sh and scripts/package-check.sh need;
# MOVARO_NO_BUILD=1 installs the packages and stops there.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    # build, and the checks of formatting and of the floors of src/
    cmake ninja-build g++ pkg-config clang-format python3
    # the manual page, made from --help
    help2man
    qt6-base-dev qt6-base-dev-tools libgl-dev
    libavcodec-dev libavformat-dev libavfilter-dev libswscale-dev libswresample-dev libavutil-dev
    libsdl2-dev libxcb1-dev libx11-dev libx11-xcb-dev
    googletest libgtest-dev libgmock-dev
    # run
    libqt6widgets6 libqt6dbus6 libqt6network6 qt6-qpa-plugins fonts-dejavu-core fonts-liberation2
    xdg-utils
    # test: fixtures, display, private bus, desktop file validators
    ffmpeg xvfb xauth x11-utils dbus desktop-file-utils appstream
    # test: the shell completion and manual page, the accessibility bus, many machines over ssh
    bash-completion man-db at-spi2-core python3-pyatspi openssh-server openssh-client rsync
    # test: the preview under the window managers a user may run, and trying the window by hand
    openbox icewm xfwm4 xdotool imagemagick
    # benches: peak memory
    time
    # the command-line face spread over several runs
    parallel
)
# Fuzzing (scripts/fuzz.sh): libFuzzer and the sanitizers' run-time come with clang.
if [ "${MOVARO_FUZZ:-}" = "1" ]; then
    packages+=(clang-14 libclang-rt-14-dev)
fi

# Picture per bit (bench/quality_bench.sh): the general converter Quodec is measured against.
if [ "${MOVARO_BENCH:-}" = "1" ]; then
    packages+=(handbrake-cli python3-numpy)
fi

# The Debian package: dpkg-shlibdeps finds its dependencies and lintian judges it.
if [ "${MOVARO_PACKAGE:-}" = "1" ]; then
    packages+=(dpkg-dev lintian)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done

if ((${#missing[@]} > 0)); then
    sudo=()
    if [ "$(id -u)" -ne 0 ]; then
        sudo=(sudo)
    fi
    echo "Installing: ${missing[*]}"
    # The tests start an sshd of their own; installing the server must not start or enable the
    # system's one on a machine that had none. A machine that already has one keeps it as is.
    if [[ " ${missing[*]} " == *" openssh-server "* ]] && [ ! -e /etc/ssh/sshd_not_to_be_run ]; then
        "${sudo[@]}" mkdir -p /etc/ssh
        echo "Movaro's setup: sshd is installed for tests only; remove this file to run it." |
            "${sudo[@]}" tee /etc/ssh/sshd_not_to_be_run >/dev/null
    fi
    "${sudo[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends \
        "${missing[@]}"
fi

if [ "${MOVARO_NO_BUILD:-}" = "1" ]; then
    exit 0
fi

build_dir=${MOVARO_BUILD_DIR:-build}
# shellcheck disable=SC2086
cmake -S . -B "$build_dir" -G Ninja ${MOVARO_CMAKE_ARGS:-}
# MOVARO_BUILD_TARGET builds one target (and what it needs) instead of everything.
cmake --build "$build_dir" ${MOVARO_BUILD_TARGET:+--target "$MOVARO_BUILD_TARGET"}
