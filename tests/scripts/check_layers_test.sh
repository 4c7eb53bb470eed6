#!/usr/bin/env bash
# The floor check over a small tree below a temporary folder: an include from a lower floor
# to a higher one, a circle of files, an overlong file and a folder without a floor each
# fail it; the same tree without them passes.
set -euo pipefail
check="$(dirname "$0")/../../scripts/check-layers.py"
tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT

mkdir -p "$tree"/src/{records,proc,jobs,dest}
printf '#pragma once\n' >"$tree/src/records/record.h"
printf '#pragma once\n#include "records/record.h"\n' >"$tree/src/jobs/adder.h"
printf '#include "jobs/adder.h"\n' >"$tree/src/jobs/adder.cpp"
printf '#pragma once\n' >"$tree/src/dest/a.h"
printf '#include "dest/a.h"\n#include "dest/b.h"\n' >"$tree/src/dest/a.cpp"
printf '#pragma once\n' >"$tree/src/dest/b.h"
printf '#include "dest/b.h"\n' >"$tree/src/dest/b.cpp"
python3 "$check" "$tree/src" || { echo "a sound tree was refused"; exit 1; }

printf '#include "jobs/adder.h"\n' >"$tree/src/proc/reader.cpp"
printf '#include "dest/b.h"\n#include "dest/a.h"\n' >"$tree/src/dest/b.cpp"
seq 601 | sed 's|^|// |' >"$tree/src/records/long.h"
mkdir -p "$tree/src/extra" && printf '\n' >"$tree/src/extra/x.cpp"
if out=$(python3 "$check" "$tree/src" 2>&1); then
    echo "a faulty tree passed"
    exit 1
fi
for expected in "proc/reader.cpp:1: includes jobs/adder.h" "dest/a <-> dest/b" \
    "records/long.h: 601 lines" "extra/ has no floor"; do
    if ! grep -qF "$expected" <<<"$out"; then
        echo "missing: $expected"
        echo "$out"
        exit 1
    fi
done
