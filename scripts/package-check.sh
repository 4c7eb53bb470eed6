#!/usr/bin/env bash
# Checks the Debian package as a user gets it: installs movaro_*.deb (made by
# scripts/package.sh) with apt-get, runs the installed program's version, a conversion of a
# generated FLV file, its manual page and its completion in bash, then purges the package and
# checks that none of its files are left. It changes the system, so it needs root (or sudo),
# and refuses to run where a movaro package is installed already.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=()
if [ "$(id -u)" -ne 0 ]; then
    if ! sudo -n true 2>/dev/null; then
        echo "package-check: needs root or sudo without a password; nothing done" >&2
        exit 1
    fi
    sudo=(sudo -n)
fi
fail() {
    echo "package-check: FAIL: $*" >&2
    exit 1
}

version=$(sed -n 's/^project(Movaro VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
deb=./movaro_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "$deb is missing: run scripts/package.sh first"
if dpkg-query -W -f='${Status}' movaro 2>/dev/null | grep -q 'ok installed'; then
    fail "a movaro package is installed already; this check would replace and purge it"
fi

work=$(mktemp -d)
installed=
cleanup() {
    if [ -n "$installed" ]; then
        DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y movaro >/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

echo "== apt-get install $deb"
install() {
    DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "$deb"
}
# The package lists may be missing or old on a fresh machine.
if ! install >"$work/install.log" 2>&1; then
    "${sudo[@]}" apt-get update >/dev/null
    install >"$work/install.log" 2>&1 || fail "apt-get install: $(tail -5 "$work/install.log")"
fi
installed=1
dpkg-query -W -f='${Package} ${Version}: ${Depends}\n' movaro
dpkg -L movaro >"$work/files"

echo "== movaro --version"
[ "$(command -v movaro)" = /usr/bin/movaro ] || fail "movaro is not /usr/bin/movaro"
movaro --version | tee "$work/version"
grep -qx "Movaro $version" "$work/version" || fail "movaro --version does not say $version"

echo "== movaro --convert"
home=$work/home
mkdir -p "$home"
ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi -i sine=frequency=440 \
    -t 2 -c:v flv1 -c:a libmp3lame -ar 44100 "$work/clip.flv"
HOME=$home movaro --convert --dest "$work/out" "$work/clip.flv" || fail "movaro --convert"
duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$work/out/clip.mp4") ||
    fail "no readable clip.mp4"
echo "clip.mp4: $duration s"

echo "== man -w movaro"
[ "$(man -w movaro)" = /usr/share/man/man1/movaro.1.gz ] || fail "man -w movaro: $(man -w movaro)"
man -w movaro

echo "== movaro --pro<Tab>"
# shellcheck disable=SC2016
completion=$(HOME=$home bash -c '
    source /usr/share/bash-completion/bash_completion
    _completion_loader movaro
    COMP_LINE="movaro --pro" COMP_POINT=12 COMP_WORDS=(movaro --pro) COMP_CWORD=1
    _movaro movaro --pro movaro
    printf "%s\n" "${COMPREPLY[@]}"
    COMP_LINE="movaro --profile iPod\\ nano\\ MPEG-4\\ 6" COMP_POINT=${#COMP_LINE}
    COMP_WORDS=(movaro --profile "iPod\\ nano\\ MPEG-4\\ 6") COMP_CWORD=2
    _movaro movaro "${COMP_WORDS[2]}" --profile
    printf "%s\n" "${COMPREPLY[@]}"')
echo "$completion"
[ "$completion" = $'--profile\niPod\\ nano\\ MPEG-4\\ 640x480\\ \\(\\*.mp4\\)' ] ||
    fail "the completion gave: $completion"

echo "== apt-get purge movaro"
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get purge -y movaro >/dev/null
installed=
left=()
while IFS= read -r path; do
    # Folders such as /usr/bin belong to other packages too; the package's own must go.
    if [ -e "$path" ] || [ -L "$path" ]; then
        if [ ! -d "$path" ] || [[ $path == /usr/lib/movaro* ]] || [[ $path == /usr/share/doc/movaro* ]]; then
            left+=("$path")
        fi
    fi
done <"$work/files"
((${#left[@]} == 0)) || fail "left after the purge: ${left[*]}"
echo "package-check: installed, used and purged; $(wc -l <"$work/files") paths, none left"
