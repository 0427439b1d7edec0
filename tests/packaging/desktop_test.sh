#!/usr/bin/env bash
# Menu entries: valid, starting an installed program, with an installed icon
# at every size the package claims (and 16 and 256 px at least), Japanese
# wording and a valid AppStream file; Corvane is
# no menu entry.
#   desktop_test.sh OUT_DIR
source "$(dirname "$0")/lib.sh"
out=$1
root=$out/root
command -v desktop-file-validate >/dev/null || skip "desktop-file-validate (desktop-file-utils) is not installed"

# Width and height of a PNG, from its header.
png_size() {
  local b
  read -r -a b < <(od -An -tu1 -j16 -N8 "$1")
  echo "$(((b[0] << 24) | (b[1] << 16) | (b[2] << 8) | b[3]))x$(((b[4] << 24) | (b[5] << 16) | (b[6] << 8) | b[7]))"
}

apps=$root/usr/share/applications
icons=$root/usr/share/icons/hicolor
shopt -s nullglob
entries=("$apps"/*.desktop)
for program in Quillon Tarlow; do
  if [ -x "$root/usr/bin/$program" ] && [ ! -e "$apps/org.nimbrel.$program.desktop" ]; then
    fail "$program is installed without a menu entry"
  fi
done
for entry in "${entries[@]}"; do
  name=$(basename "$entry")
  desktop-file-validate "$entry" >"$scratch/validate" 2>&1 || fail "$name: $(cat "$scratch/validate")"
  grep -q . "$scratch/validate" && fail "$name: desktop-file-validate says: $(cat "$scratch/validate")"
  exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$entry")
  [ -x "$root/usr/bin/$exec_program" ] || fail "$name starts '$exec_program', which is not in usr/bin"
  [ "$exec_program" = Corvane ] && fail "$name puts Corvane in the menu; only Quillon opens it"
  icon=$(sed -n 's/^Icon=//p' "$entry")
  [ -f "$icons/scalable/apps/$icon.svg" ] || fail "$name: no scalable icon $icon.svg"
  pngs=("$icons"/*/apps/"$icon".png)
  [ -f "$icons/16x16/apps/$icon.png" ] || fail "$name: no 16x16 icon"
  [ -f "$icons/256x256/apps/$icon.png" ] || fail "$name: no 256x256 icon"
  for png in "${pngs[@]}"; do
    size=$(basename "$(dirname "$(dirname "$png")")")
    [ "$(png_size "$png")" = "$size" ] || fail "$png is $(png_size "$png"), not $size"
  done
  # The menu speaks the Japanese bank too: every wording key has its own [ja] text.
  for key in GenericName Comment Keywords; do
    english=$(sed -n "s/^$key=//p" "$entry")
    japanese=$(sed -n "s/^$key\[ja\]=//p" "$entry")
    [ -n "$english" ] || continue
    [ -n "$japanese" ] || fail "$name: $key has no [ja] text"
    [ "$japanese" != "$english" ] || fail "$name: $key[ja] is the English text"
  done
  # Software centres describe the program from its AppStream file.
  metainfo=$root/usr/share/metainfo/${name%.desktop}.metainfo.xml
  if [ ! -f "$metainfo" ]; then
    fail "$name has no AppStream file ${metainfo#"$root"}"
  elif command -v appstreamcli >/dev/null; then
    appstreamcli validate --no-net "$metainfo" >"$scratch/appstream" 2>&1 || fail "$metainfo: $(cat "$scratch/appstream")"
    grep -q "<launchable type=\"desktop-id\">$name</launchable>" "$metainfo" || fail "$metainfo does not launch $name"
  else
    fail "appstreamcli (appstream) is not installed"
  fi
done
finish
