#!/usr/bin/env bash
# lintian finds no error and no warning in the package (the remaining
# information tags are explained in packaging/README.md).
#   lintian_test.sh OUT_DIR
source "$(dirname "$0")/lib.sh"
out=$1
command -v lintian >/dev/null || skip "lintian is not installed"
if ! lintian --fail-on error,warning --no-tag-display-limit "$out/nimbrel.deb" >"$scratch/lintian" 2>&1; then
  fail "lintian: $(grep -E '^[EW]:' "$scratch/lintian" || cat "$scratch/lintian")"
fi
grep -E '^[EW]:' "$scratch/lintian" && fail "lintian reported the lines above"
finish
