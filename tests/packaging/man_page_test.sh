#!/usr/bin/env bash
# The manual page made from --help: it renders without a warning of man or groff, and it
# names every option that --help names and no option that --help does not.
set -euo pipefail
page=$1
exe_dir=$2

if ! command -v man >/dev/null; then
    echo "SKIP: man is not installed (scripts/setup.sh installs man-db)"
    exit 77
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# man writes groff's warnings to standard error; in ASCII, options keep their plain hyphens.
MANWIDTH=100 LC_ALL=C.UTF-8 man --warnings -E ascii -l "$page" >"$work/page.txt" 2>"$work/warnings"
if [ -s "$work/warnings" ]; then
    echo "FAIL: the page renders with warnings:"
    cat "$work/warnings"
    exit 1
fi
grep -q '^NAME' "$work/page.txt" || {
    echo "FAIL: the page has no NAME"
    exit 1
}

options() { grep -o -- '--[a-z][a-z-]*' | sort -u; }
HOME=$work "$exe_dir/Movaro" --help | options >"$work/help-options"
options <"$work/page.txt" >"$work/page-options"
if ! diff -u "$work/help-options" "$work/page-options"; then
    echo "FAIL: the page's options (+) and those of --help (-) differ"
    exit 1
fi
# The three ways to start it, and no line of --help's usage left in the text.
synopsis=$(sed -n '/^SYNOPSIS/,/^DESCRIPTION/p' "$work/page.txt")
for form in 'movaro [FILE...]' 'movaro --convert [options] FILE...' \
    'movaro --list-profiles | --help | --version'; do
    grep -qF -- "$form" <<<"$synopsis" || {
        echo "FAIL: the synopsis lacks \"$form\":"
        echo "$synopsis"
        exit 1
    }
done
if sed '/^SYNOPSIS/,/^DESCRIPTION/d' "$work/page.txt" | grep -q 'movaro --list-profiles |'; then
    echo "FAIL: a line of --help's usage is left in the page"
    exit 1
fi
for section in SYNOPSIS DESCRIPTION 'EXIT STATUS' SIGNALS ENVIRONMENT FILES; do
    grep -q "^$section" "$work/page.txt" || {
        echo "FAIL: the page has no $section"
        exit 1
    }
done
echo "manual page matches --help"
