#!/usr/bin/env bash
# The .deb holds exactly the files the build installs (every program the
# build made among them), under /usr, with control fields from the project
# and dependencies computed from the binaries.
#   contents_test.sh OUT_DIR PACKAGING_BUILD_DIR VERSION
source "$(dirname "$0")/lib.sh"
out=$1 packaging=$2 version=$3
root=$out/root

(cd "$root" && find . -type f -o -type l) | sed 's|^\./||' | sort >"$scratch/actual"
sed 's|^|usr/|' "$packaging/expected-files.txt" | grep -v '^usr/$' | sort >"$scratch/expected"
if ! diff -u "$scratch/expected" "$scratch/actual" >"$scratch/diff"; then
  fail "file list differs from the install rules (- missing, + unexpected):"
  cat "$scratch/diff" >&2
fi

programs=$(read_list "$packaging/expected-programs.txt")
[ -n "$programs" ] || fail "the build made no program to install"
for p in $programs; do
  [ -x "$root/usr/bin/$p" ] || fail "program $p is not an executable in usr/bin"
done
if [ -s "$packaging/unlisted-programs.txt" ]; then
  fail "executables neither installed nor build-only: $(tr '\n' ' ' <"$packaging/unlisted-programs.txt")"
fi

# Stripped programs and library, nothing set-uid, the library not executable.
while IFS= read -r -d '' f; do
  if readelf -h "$f" >/dev/null 2>&1; then
    readelf -S "$f" | grep -q '\.debug_info' && fail "${f#"$root"} carries debug information"
  fi
  [ -u "$f" ] || [ -g "$f" ] && fail "${f#"$root"} is set-uid or set-gid"
done < <(find "$root" -type f -print0)
for lib in "$root"/usr/lib/*/nimbrel/*.so "$root"/usr/lib/nimbrel/*.so; do
  [ -e "$lib" ] || continue
  [ -x "$lib" ] && fail "${lib#"$root"} should not be executable"
done

field() { sed -n "s/^$1: //p" "$out/control/control"; }
[ "$(field Package)" = nimbrel ] || fail "Package is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "Version is '$(field Version)', the project is $version"
[ "$(field Architecture)" = "$(dpkg --print-architecture)" ] || fail "Architecture is '$(field Architecture)'"
depends=$(field Depends)
# Computed: every binary needs libc; the programs' libraries follow them.
needs() {
  grep -Eq "(^|, )$1( |,|$)" <<<"$depends" || fail "Depends lacks $1 ($2): $depends"
}
needs 'libc6' "every binary"
needs 'libstdc\+\+6' "every C++ binary"
grep -qx nimbrel-server <<<"$programs" && needs 'libfuse3-3' "nimbrel-server mounts with FUSE"
grep -qx nimbrel-server <<<"$programs" && needs 'fuse3' "fusermount3 for the mounts"
grep -Eqx 'Tarlow|Quillon|Corvane' <<<"$programs" && needs 'libqt6widgets6' "the windows"
grep -Eqx 'Quillon|Corvane|nimbrel-bindery' <<<"$programs" && needs 'libqt6dbus6' "automation on the bus"
# Maintainer scripts would only call ldconfig for a library nobody links.
for s in preinst postinst prerm postrm; do
  [ -e "$out/control/$s" ] && fail "unexpected maintainer script $s"
done
finish
