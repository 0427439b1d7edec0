#!/usr/bin/env bash
# Bash completion made from --help: commands, each command's options, the
# values of options (words, files, folders, nothing), for a program with
# commands; and the installed scripts complete their programs' options.
#   completion_test.sh OUT_DIR FAKE_PROGRAM TOOLS_DIR
source "$(dirname "$0")/lib.sh"
out=$1 fake=$2 tools=$3
root=$out/root
source "$tools/help-common.sh"

# Completes the words given (the last one is being typed); prints the
# candidates sorted on one line.
complete_line() {
  local program=$1 fn
  fn=$(complete -p "$program" | sed -n 's/.*-F \([^ ]*\) .*/\1/p')
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMPREPLY=()
  "$fn" "$program" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}"
  printf '%s\n' "${COMPREPLY[@]}" | { grep -v '^$' || true; } | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  local wanted=$1
  shift
  local got
  got=$(complete_line "$@")
  [ "$got" = "$wanted" ] || fail "completing '$*': got '$got', expected '$wanted'"
}

mkdir -p "$scratch/files/pwdir"
touch "$scratch/files/pw.txt" "$scratch/files/other"
cp "$fake" "$scratch/fake"
export PATH="$scratch:$PATH"  # the scripts ask "fake servers --saved"
chmod +x "$scratch/fake"
bash "$tools/help-to-completion.sh" "$scratch/fake" fake "$scratch/fake.bash"
source "$scratch/fake.bash"

f=$scratch/files
expect "broken info servers volume" fake ""
expect "info" fake in
expect "--help --json --password-file --protocol --user --version" fake --
expect "--help --json --saved --search --version" fake servers --
expect "" fake servers ""
expect "--help --json --password-file --protocol --user --version" fake info --
expect "ncp smb" fake info --protocol ""
expect "smb" fake info SRV --protocol s
expect "" fake info --user ""
expect "$f/pw.txt $f/pwdir" fake info --password-file "$f/pw"
expect "--json" fake broken --j
expect "--user" fake --user ADMIN info --u
# Words after the command: servers from the saved lists, sub-actions by position.
expect "ALPHA BETA" fake volume ""
expect "info trustees users" fake volume ALPHA SYS ""
expect "info trustees users" fake volume --user ADMIN ALPHA SYS ""
expect "set" fake volume ALPHA SYS trustees ""
expect "none read" fake volume ALPHA SYS trustees set MARY ""
expect "" fake volume ALPHA SYS trustees set ""

# zsh and fish get the same words from the same lists.
bash "$tools/help-to-completion.sh" "$scratch/fake" fake "$scratch/fake.bash" "$scratch/_fake" "$scratch/fake.fish"
if command -v zsh >/dev/null; then
  got=$(PATH="$scratch:$PATH" zsh -c 'autoload -U +X compinit && compinit -u -D; source "$1"; setopt ksharrays
    COMP_WORDS=(fake volume ALPHA SYS ""); COMP_CWORD=4; COMPREPLY=(); _fake_complete; print -- ${(o)COMPREPLY[@]}' zsh "$scratch/_fake")
  [ "$got" = "info trustees users" ] || fail "zsh: got '$got'"
fi
if command -v fish >/dev/null; then
  got=$(PATH="$scratch:$PATH" fish -c 'source $argv[1]; complete -C "fake volume ALPHA SYS "' "$scratch/fake.fish" |
        cut -f1 | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "info trustees users" ] || fail "fish: got '$got'"
  got=$(PATH="$scratch:$PATH" fish -c 'source $argv[1]; complete -C "fake info --protocol "' "$scratch/fake.fish" |
        cut -f1 | sort | tr '\n' ' ' | sed 's/ $//')
  [ "$got" = "ncp smb" ] || fail "fish option values: got '$got'"
fi

# The installed scripts: each for an installed program, all its options.
shopt -s nullglob
scripts=("$root"/usr/share/bash-completion/completions/*)
[ ${#scripts[@]} -gt 0 ] || fail "no bash completion installed"
for script in "${scripts[@]}"; do
  program=$(basename "$script")
  [ -x "$root/usr/bin/$program" ] || fail "completion for $program, which is not installed"
  source "$script"
  help=$(env -i PATH=/usr/bin:/bin HOME="$scratch" "$root/usr/bin/$program" --help)
  options=$(grep -oE -- '--[a-z][-a-z0-9]*' <<<"$help" | sort -u | tr '\n' ' ' | sed 's/ $//')
  expect "$options" "$program" --
  # A program with commands offers them first; one without offers its options.
  commands=$(list_commands <<<"$help" | sort | tr '\n' ' ' | sed 's/ $//')
  expect "${commands:-$options}" "$program" ""
done
if [ -e "$root/usr/share/bash-completion/completions/nimbrel-server" ]; then
  expect "$f/pwdir" nimbrel-server --shares "$f/"
  expect "--scenario" nimbrel-server --shares "$f" --sc
fi
finish
