#!/usr/bin/env bash
# Every installed program answers --version with the package's version and
# --help with its usage, without a display or any of the suite's variables;
# a program in the installed bin folder finds the installed NetWare library.
#   programs_test.sh OUT_DIR VERSION INSTALLED_NWCALLS_HELPER
source "$(dirname "$0")/lib.sh"
out=$(cd "$1" && pwd) version=$2 helper=$3
root=$out/root

# Nothing from the caller's session: no display, no bus, no suite settings.
bare() {
  env -i PATH=/usr/bin:/bin HOME="$scratch/home" XDG_RUNTIME_DIR="$scratch/run" LANG=C.UTF-8 \
    timeout 60 "$@" </dev/null
}
mkdir -p "$scratch/home" "$scratch/run"

count=0
for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  count=$((count + 1))
  if answer=$(bare "$program" --version 2>"$scratch/err"); then
    [ "$answer" = "$name $version" ] || fail "$name --version said '$answer', expected '$name $version'"
  else
    fail "$name --version failed: $(head -3 "$scratch/err")"
  fi
  if help=$(bare "$program" --help 2>"$scratch/err"); then
    head -1 <<<"$help" | grep -qi "^usage: $name" || fail "$name --help does not start with 'Usage: $name': $(head -1 <<<"$help")"
    grep -q -- '--version' <<<"$help" || fail "$name --help does not mention --version"
  else
    fail "$name --help failed: $(head -3 "$scratch/err")"
  fi
  [ -s "$scratch/err" ] && fail "$name wrote to stderr: $(head -3 "$scratch/err")"
done
[ "$count" -gt 0 ] || fail "no program in usr/bin"

# The helper stands beside the installed programs (in a copy of the layout,
# so the unpacked package stays as it was made).
layout=$scratch/layout
mkdir -p "$layout/usr/bin"
ln -s "$root/usr/lib" "$layout/usr/lib"
cp "$helper" "$layout/usr/bin/"
library=""
for candidate in "$root"/usr/lib/*/nimbrel/libnimbrel_nwcalls.so "$root"/usr/lib/nimbrel/libnimbrel_nwcalls.so; do
  [ -f "$candidate" ] && library=${candidate#"$root/usr/"} && break
done
[ -n "$library" ] || fail "the NetWare calls library is not in a private lib folder"
if answer=$(bare env NIMBREL_PROVIDER_SOCKET="$scratch/run/none.sock" NIMBREL_PROVIDER_TIMEOUT_MS=200 \
    "$layout/usr/bin/$(basename "$helper")" 2>&1); then
  [ "$(head -1 <<<"$answer")" = "$layout/usr/$library" ] ||
    fail "the library was looked for at $(head -1 <<<"$answer"), not $layout/usr/$library"
else
  fail "an installed program does not load the NetWare library: $answer"
fi
finish
