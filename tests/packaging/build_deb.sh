#!/usr/bin/env bash
# Fixture: makes the .deb from the build with cpack and unpacks it.
#   build_deb.sh CPACK BUILD_DIR OUT_DIR
set -euo pipefail
cpack=$1 build=$2 out=$3
rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$out/cpack" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log" >&2
  exit 1
fi
debs=("$out"/cpack/*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "expected one .deb in $out/cpack, found: ${debs[*]}" >&2
  exit 1
fi
ln -s "${debs[0]}" "$out/nimbrel.deb"
dpkg-deb -x "$out/nimbrel.deb" "$out/root"
dpkg-deb -e "$out/nimbrel.deb" "$out/control"
echo "unpacked $(basename "${debs[0]}") into $out/root"
