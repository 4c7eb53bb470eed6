#!/usr/bin/env bash
# The README's recipe for many machines, run as written there: GNU parallel sends three
# generated FLV files over ssh to a "host" (an sshd of this test's own on 127.0.0.1, with
# keys it makes), runs movaro --convert there and brings the MP4s back. Only the folder and
# the host list of the recipe are replaced by the test's. Nothing but the loopback is
# reached; nothing outside the test's folder is written. Skipped (77) where sshd cannot run.
set -euo pipefail
source_dir=$1
exe_dir=$2

skip() {
    echo "SKIP: $*"
    exit 77
}
fail() {
    echo "FAIL: $*" >&2
    exit 1
}

sshd=/usr/sbin/sshd
[ -x "$sshd" ] || skip "sshd is not installed (scripts/setup.sh installs openssh-server)"
for tool in ssh ssh-keygen parallel rsync ffmpeg ffprobe python3; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup.sh installs it)"
done

work=$(mktemp -d)
sshd_pid=
cleanup() {
    if [ -n "$sshd_pid" ]; then
        kill "$sshd_pid" 2>/dev/null || true
        wait "$sshd_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT

# The "remote" host: its own home folder, with movaro on its PATH as an installed one is.
user=$(id -un)
mkdir -p "$work/remote-home" "$work/remote-bin" "$work/local-home/.parallel" "$work/run"
ln -s "$exe_dir/Movaro" "$work/remote-bin/movaro"
touch "$work/local-home/.parallel/will-cite"
ssh-keygen -q -t ed25519 -N '' -C movaro-test-host -f "$work/host_key"
ssh-keygen -q -t ed25519 -N '' -C movaro-test-user -f "$work/user_key"
cp "$work/user_key.pub" "$work/authorized_keys"
echo "movaro-test $(cut -d' ' -f1,2 "$work/host_key.pub")" >"$work/known_hosts"

start_sshd() {
    port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    # Every session starts in the remote home, so transferred files land there and only there.
    cat >"$work/sshd_config" <<CONFIG
ListenAddress 127.0.0.1:$port
HostKey $work/host_key
AuthorizedKeysFile $work/authorized_keys
AllowUsers $user
PermitRootLogin prohibit-password
PubkeyAuthentication yes
PasswordAuthentication no
KbdInteractiveAuthentication no
UsePAM no
StrictModes no
UseDNS no
PidFile none
LogLevel ERROR
SetEnv HOME=$work/remote-home PATH=$work/remote-bin:/usr/local/bin:/usr/bin:/bin
ForceCommand cd "\$HOME" && exec "\$SHELL" -c "\$SSH_ORIGINAL_COMMAND"
CONFIG
    cat >"$work/ssh_config" <<CONFIG
Host movaro-test
    HostName 127.0.0.1
    Port $port
    User $user
    HostKeyAlias movaro-test
    IdentityFile $work/user_key
    IdentitiesOnly yes
    UserKnownHostsFile $work/known_hosts
    GlobalKnownHostsFile /dev/null
    StrictHostKeyChecking yes
    UpdateHostKeys no
    BatchMode yes
    ControlMaster no
    ControlPath none
    LogLevel ERROR
CONFIG
    local command=("$sshd" -D -e -f "$work/sshd_config")
    if [ "$(id -u)" -eq 0 ] && [ ! -d /run/sshd ]; then
        # As root, sshd wants the folder /run/sshd, which only the system's service makes: it
        # gets one of the test's own in a mount namespace of its own instead.
        command=(unshare --mount --propagation private -- /bin/sh -c
            'mount --bind "$0" /run && mkdir -m 0755 /run/sshd && exec "$@"' "$work/run"
            "${command[@]}")
    fi
    "${command[@]}" 2>"$work/sshd.log" &
    sshd_pid=$!
}

# The port was free a moment ago; another process may take it first, so try a few.
reached=
for _ in 1 2 3; do
    start_sshd
    SECONDS=0
    while [ $SECONDS -lt 30 ] && kill -0 "$sshd_pid" 2>/dev/null; do
        if ssh -F "$work/ssh_config" movaro-test true 2>"$work/ssh.log"; then
            reached=1
            break 2
        fi
        sleep 0.2
    done
    if kill -0 "$sshd_pid" 2>/dev/null; then
        fail "cannot log in to the test's sshd: $(cat "$work/ssh.log" "$work/sshd.log")"
    fi
    wait "$sshd_pid" 2>/dev/null || true
    sshd_pid=
    grep -qi 'address already in use' "$work/sshd.log" || break
done
[ -n "$reached" ] || skip "sshd cannot run here: $(tail -3 "$work/sshd.log")"

# Three sources, one with a blank in its name and one in a folder below.
flv=$work/flv
mkdir -p "$flv/sub"
for name in "a.flv" "b b.flv" "sub/c.flv"; do
    ffmpeg -loglevel error -f lavfi -i testsrc=size=160x120:rate=25 -f lavfi \
        -i sine=frequency=440 -t 2 -c:v flv1 -c:a libmp3lame -ar 44100 "$flv/$name"
done

# The recipe is the README's first code block under "## Many machines".
recipe=$(awk '/^## Many machines/ { section = 1; next }
    section && /^## / { exit }
    section && /^```/ { if (block) exit; block = 1; next }
    block { print }' "$source_dir/README.md")
case $recipe in
*"/srv/flv"*"--sshlogin 8/nas,8/host2,:"*"--transferfile"*"--return"*"--cleanup"*) ;;
*) fail "the README's recipe is not the one this test knows: $recipe" ;;
esac
recipe=${recipe//\/srv\/flv/$flv}
recipe=${recipe//8\/nas,8\/host2,:/"'2/ssh -F $work/ssh_config movaro-test'"}
echo "Running: $recipe"
HOME=$work/local-home bash -euo pipefail -c "$recipe" || fail "the recipe failed"

for name in "a" "b b" "sub/c"; do
    mp4="$flv/$name.mp4"
    [ -f "$mp4" ] || fail "$name.mp4 did not come back"
    [ -f "$flv/$name.flv" ] || fail "$name.flv was removed here"
    duration=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$mp4")
    awk -v d="$duration" 'BEGIN { exit !(d > 1.8 && d < 2.3) }' ||
        fail "$name.mp4 lasts $duration s, not 2 s"
    errors=$(ffmpeg -v error -i "$mp4" -f null - 2>&1)
    [ -z "$errors" ] || fail "$name.mp4 does not decode whole: $errors"
done
left=$(find "$work/remote-home" \( -name '*.flv' -o -name '*.mp4' \) -print)
[ -z "$left" ] || fail "--cleanup left files on the host: $left"
echo "three files converted on the other host and brought back whole"
