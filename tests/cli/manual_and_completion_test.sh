#!/usr/bin/env bash
# nimbrel's manual page and completion scripts, made from its --help as the
# package makes them: the page renders without warnings and has the
# reference sections; the scripts offer sub-actions and saved servers.
#   manual_and_completion_test.sh NIMBREL TOOLS_DIR
set -uo pipefail
nimbrel=$1 tools=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }

bash "$tools/help-to-man.sh" "$nimbrel" nimbrel 0 "management requests" "$scratch/nimbrel.1" || fail "no page"
if command -v man >/dev/null; then
  MANWIDTH=80 LANG=C.UTF-8 man --warnings -E UTF-8 -l "$scratch/nimbrel.1" >"$scratch/page" 2>"$scratch/warnings" ||
    fail "man cannot render the page"
  [ -s "$scratch/warnings" ] && fail "warnings: $(head -3 "$scratch/warnings")"
  for section in EXAMPLES ENVIRONMENT FILES "EXIT STATUS"; do
    grep -qx "$section" "$scratch/page" || fail "no $section section"
  done
  # Every verb's examples, each on a line of its own.
  for verb in $("$nimbrel" --help | awk '/^Commands:$/ { c = 1; next } /^[^ ]/ { c = 0 } c && /^  [a-z]/ { print $1 }'); do
    sed -n '/^EXAMPLES$/,/^[A-Z]/p' "$scratch/page" | grep -Eq "^ +nimbrel $verb( |$)" || fail "no example of $verb"
  done
fi

bash "$tools/help-to-completion.sh" "$nimbrel" nimbrel "$scratch/nimbrel.bash" "$scratch/_nimbrel" "$scratch/nimbrel.fish" ||
  fail "no completion"
mkdir -p "$scratch/config"
printf '[NCP SERVERS]\r\nServer1=AURORA\r\n[SMB SERVERS]\r\nServer1=BOREAS\r\n' >"$scratch/config/mavren.ini"
export NIMBREL_CONFIG_DIR=$scratch/config PATH="$(dirname "$nimbrel"):$PATH"
source "$scratch/nimbrel.bash"
offered() {
  COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMPREPLY=()
  _nimbrel_complete
  printf '%s\n' "${COMPREPLY[@]}" | grep -v '^$' | sort | tr '\n' ' ' | sed 's/ $//'
}
check() {
  local wanted=$1 got
  shift
  got=$(offered "$@")
  [ "$got" = "$wanted" ] || fail "completing '$*': got '$got', expected '$wanted'"
}
check "AURORA BOREAS" nimbrel volumes ""
check "add delete groups passwd set show trustees" nimbrel user AURORA PETE ""
check "add delete groups passwd set show trustees" nimbrel user --user supervisor AURORA PETE ""
check "add delete members show trustees" nimbrel group AURORA NIGHT ""
check "abort start status" nimbrel mirror AURORA ""
check "find reboot set" nimbrel ip ""
check "cancel ok retry" nimbrel jukebox AURORA 1 mount --answer ""
check "json table tsv" nimbrel volumes AURORA --format ""
if command -v fish >/dev/null; then
  got=$(fish -c 'source $argv[1]; complete -C "nimbrel user AURORA PETE "' "$scratch/nimbrel.fish" | cut -f1 | sort |
        tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "add delete groups passwd set show trustees" ] || fail "fish: got '$got'"
fi
if command -v zsh >/dev/null; then
  got=$(zsh -c 'autoload -U +X compinit && compinit -u -D; source "$1"; setopt ksharrays
    COMP_WORDS=(nimbrel mirror AURORA ""); COMP_CWORD=3; COMPREPLY=(); _nimbrel_complete; print -- ${(o)COMPREPLY[@]}' \
    zsh "$scratch/_nimbrel")
  [ "$got" = "abort start status" ] || fail "zsh: got '$got'"
fi
[ "$failures" -eq 0 ] || exit 1
echo "all checks passed"
