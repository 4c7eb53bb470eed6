#!/usr/bin/env bash
# Runs the completion of movaro in bash as the shell does: COMP_LINE, COMP_WORDS and
# COMP_CWORD set, the function called, COMPREPLY read. Profile names come from the built
# program's --list-profiles, so their blanks, parentheses and "*" must come back quoted.
set -uo pipefail
source_dir=$1
exe_dir=$2

if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    echo "SKIP: bash-completion is not installed (scripts/setup.sh installs it)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/bin" "$work/home" "$work/cwd/clips" "$work/cwd/cloud"
touch "$work/cwd/clips.flv" "$work/cwd/clip notes.txt"
ln -s "$exe_dir/Movaro" "$work/bin/movaro"
export HOME=$work/home PATH=$work/bin:$PATH
cd "$work/cwd" || exit 1

# shellcheck disable=SC1091
source /usr/share/bash-completion/bash_completion
# shellcheck disable=SC1091
source "$source_dir/data/completion/movaro"

failures=0
# check EXPECTED LINE WORD...: the words are the line as bash splits it (":" and "=" break
# words), the last one being completed; EXPECTED is the replies joined by "|", sorted.
check() {
    local expected=$1
    COMP_LINE=$2
    COMP_POINT=${#COMP_LINE}
    shift 2
    COMP_WORDS=("$@")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    COMPREPLY=()
    _movaro movaro "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
    local got
    got=$(printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | paste -sd '|')
    if [ "$got" != "$expected" ]; then
        echo "FAIL: '$COMP_LINE' completes to '$got', not '$expected'"
        failures=$((failures + 1))
    fi
}

check '--profile' 'movaro --pro' movaro --pro
check '--convert' 'movaro --conv' movaro --conv
check 'high|low|normal' 'movaro --convert --video-quality ' movaro --convert --video-quality ''
check 'low' 'movaro --audio-quality l' movaro --audio-quality l
check '16:9' 'movaro --zoom 1' movaro --zoom 1
# Bash breaks the word at ":", so only what follows it is offered.
check '9' 'movaro --zoom 16:' movaro --zoom 16 :
check '' 'movaro --volume ' movaro --volume ''

# A profile, quoted as the word began: backslashes, a single quote or a double quote.
check 'iPod\ MPEG-4\ 640x480\ \(\*.mp4\)' 'movaro --convert --profile iPod\ MPEG-4\ 6' \
    movaro --convert --profile 'iPod\ MPEG-4\ 6'
check "iPod touch MPEG-4 Wide Screen (*.mp4)'" "movaro --profile 'iPod touch MPEG-4 W" \
    movaro --profile "'iPod touch MPEG-4 W"
check 'Custom iPod Video (*.mp4)"' 'movaro --profile "Cus' movaro --profile '"Cus'
check 'iPod\ nano\ MPEG-4\ 320x240\ \(\*.mp4\)|iPod\ nano\ MPEG-4\ 640x480\ \(\*.mp4\)|iPod\ nano\ MPEG-4\ Mini\ 320x240\ \(\*.mp4\)' \
    'movaro --profile=iPod\ nano' movaro --profile = 'iPod\ nano'
# Typed text is matched, never run.
check '' 'movaro --profile $(touch\ ran)' movaro --profile '$(touch\ ran)'
[ -e ran ] && {
    echo "FAIL: a typed profile name was run"
    failures=$((failures + 1))
}

# Paths: folders after --dest, files and folders where the files go, and after "--".
check 'clips|cloud' 'movaro --dest cl' movaro --dest cl
check 'clip notes.txt|clips|clips.flv|cloud' 'movaro --convert cl' movaro --convert cl
touch -- --dest.flv
check '--dest.flv' 'movaro --convert -- --d' movaro --convert -- --d

if [ "$failures" -gt 0 ]; then
    exit 1
fi
echo "completion works"
