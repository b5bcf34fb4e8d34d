#!/usr/bin/env bash
# Fails when a C++ source differs from what clang-format makes of it. The test data
# (the expected exports) are bytes to compare, not sources.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.cpp' '*.h' ':(exclude)tests/data/*' 2>/dev/null || true)
[ -n "$files" ] || exit 0
# shellcheck disable=SC2086
clang-format --dry-run --Werror $files
