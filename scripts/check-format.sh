#!/usr/bin/env bash
# Fails when a C++ file of the project differs from what .clang-format makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files -co --exclude-standard -- '*.cpp' '*.h')
if ((${#files[@]} == 0)); then
    exit 0
fi
if ! clang-format --dry-run --Werror "${files[@]}"; then
    echo "Formatting differs from .clang-format; run: clang-format -i <files>" >&2
    exit 1
fi
