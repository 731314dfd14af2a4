#!/usr/bin/env bash
# Sets up, builds and runs the whole test suite.
set -euo pipefail
top="$(cd "$(dirname "$0")" && pwd)"
bash "$top/scripts/deps.sh"
bash "$top/scripts/build.sh"
cd "$top/build"
status=0
QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j"$(nproc)" || status=$?
# The figures of the several-users tests (operations, conflicts, totals checked).
grep -h -E '^(stress|two users) \(' Testing/Temporary/LastTest.log || true
exit "$status"
