#!/usr/bin/env bash
# Every installed program has a section-1 manual page that man renders
# without warnings, that names the program, and that carries every option of
# the program's own --help (the page is made from it).
#   manuals_test.sh OUT_DIR
source "$(dirname "$0")/lib.sh"
out=$1
root=$out/root
command -v man >/dev/null || skip "man (man-db) is not installed"

for program in "$root"/usr/bin/*; do
  name=$(basename "$program")
  page=$root/usr/share/man/man1/$name.1.gz
  if [ ! -f "$page" ]; then
    fail "$name has no manual page"
    continue
  fi
  if ! MANWIDTH=80 LANG=C.UTF-8 man --warnings -E UTF-8 -l "$page" >"$scratch/page" 2>"$scratch/warnings"; then
    fail "man cannot render $name.1: $(head -3 "$scratch/warnings")"
    continue
  fi
  [ -s "$scratch/warnings" ] && fail "$name.1 renders with warnings: $(head -5 "$scratch/warnings")"
  grep -Eq "^ +$name +- +[^ ]" "$scratch/page" || fail "$name.1 has no NAME line '$name - ...'"
  grep -q '^SYNOPSIS' "$scratch/page" || fail "$name.1 has no SYNOPSIS"
  # man hyphenates at line ends; the options are compared on the joined text.
  joined=$(sed -e 's/‐$//' "$scratch/page" | tr -d '\n')
  help=$(env -i PATH=/usr/bin:/bin HOME="$scratch" "$program" --help)
  for command in "" $(list_commands <<<"$help"); do
    for option in $(env -i PATH=/usr/bin:/bin HOME="$scratch" "$program" $command --help |
        grep -oE -- '--[a-z][-a-z0-9]*' | sort -u); do
      grep -qF -- "$option" <<<"$joined" || fail "$name.1 lacks $option of '$name $command --help'"
    done
    [ -z "$command" ] || grep -Eq "^   $command\$" "$scratch/page" || fail "$name.1 has no section for $command"
  done
done
finish
