#!/usr/bin/env bash
# Writes a bash completion script from a program's --help (and, for a
# program with commands, from each "PROGRAM COMMAND --help"), so completion
# follows the program's options as they change.
#
#   help-to-completion.sh PROGRAM NAME OUTPUT
#
# Commands are the items under a "Commands:" heading. Options are every
# --word of the help; an option's value is the word after it in an item
# ("  --scenario FILE  ...") or a usage line ("[--protocol ncp|smb]"):
# FILE, PATH, SOCKET or P complete file names, DIR folders, a|b|c those
# words, anything else nothing.
set -euo pipefail

if [ $# -ne 3 ]; then
  echo "usage: $0 PROGRAM NAME OUTPUT" >&2
  exit 2
fi
program=$1 name=$2 output=$3
source "$(dirname "$0")/help-common.sh"

if ! general=$(ask_help "$program"); then
  echo "$name --help failed" >&2
  exit 1
fi

commands=$(list_commands <<<"$general" | sort -u)

# "option<TAB>value" for every option of a help text; value may be empty.
options_of() {
  awk '
    function add(opt, value) { if (!(opt in seen) || seen[opt] == "") seen[opt] = value }
    {
      line = $0
      # Values named in items and usage lines.
      if (line ~ /^  -/ || tolower(line) ~ /^usage: / || line ~ /^       [^ ]/) {
        n = split(line, w, /[ \[\]]+/)
        for (i = 1; i <= n; i++)
          if (w[i] ~ /^--[a-z][-a-z0-9]*$/) add(w[i], (i < n && w[i + 1] !~ /^-/ && w[i + 1] ~ /^([A-Z][A-Z0-9_:]*|[a-z0-9]+(\|[a-z0-9]+)+)$/) ? w[i + 1] : "")
      }
      # Every other --word is an option without a value.
      while (match(line, /--[a-z][-a-z0-9]*/)) {
        add(substr(line, RSTART, RLENGTH), "")
        line = substr(line, RSTART + RLENGTH)
      }
    }
    END { for (o in seen) print o "\t" seen[o] }
  ' | sort
}

# Sets words to the options of the help text on stdin and records their values.
declare -A value_of=()
collect() {
  local opt value
  words=""
  while IFS=$'\t' read -r opt value; do
    [ -n "$opt" ] || continue
    words+="$opt "
    if [ -n "$value" ] && [ -z "${value_of[$opt]:-}" ]; then value_of[$opt]=$value; fi
  done < <(options_of)
  words=${words% }
}

collect <<<"$general"
general_words=$words
declare -A command_words=()
for c in $commands; do
  if text=$(ask_help "$program" "$c" 2>/dev/null) && grep -qi '^usage: ' <<<"$text"; then
    collect <<<"$text"
    command_words[$c]=$words
  else
    command_words[$c]=$general_words
  fi
done

fn="_$(tr -c 'A-Za-z0-9_\n' '_' <<<"$name")_complete"
{
  echo "# bash completion for $name, made from its --help"
  echo "$fn() {"
  echo '    local cur=${COMP_WORDS[COMP_CWORD]} prev=""'
  echo '    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD-1]}'
  echo "    local commands=\"$(tr '\n' ' ' <<<"$commands" | sed 's/ $//')\""
  echo '    local command="" i w'
  echo '    for ((i = 1; i < COMP_CWORD; i++)); do'
  echo '        w=${COMP_WORDS[i]}'
  echo '        [[ $w == -- ]] && break'
  echo '        if [[ -n $commands && " $commands " == *" $w "* ]]; then command=$w; break; fi'
  echo '    done'
  echo '    COMPREPLY=()'
  echo '    case $prev in'
  files="" dirs="" free=""
  for opt in $(printf '%s\n' "${!value_of[@]}" | sort); do
    value=${value_of[$opt]}
    case $value in
      FILE|PATH|SOCKET|P) files+="$opt|" ;;
      DIR) dirs+="$opt|" ;;
      *'|'*) echo "        $opt) COMPREPLY=(\$(compgen -W \"${value//|/ }\" -- \"\$cur\")); return ;;" ;;
      *) free+="$opt|" ;;
    esac
  done
  [ -n "$files" ] && echo "        ${files%|}) compopt -o filenames 2>/dev/null; COMPREPLY=(\$(compgen -f -- \"\$cur\")); return ;;"
  [ -n "$dirs" ] && echo "        ${dirs%|}) compopt -o filenames 2>/dev/null; COMPREPLY=(\$(compgen -d -- \"\$cur\")); return ;;"
  [ -n "$free" ] && echo "        ${free%|}) return ;;"
  echo '    esac'
  echo '    local words'
  echo '    case $command in'
  for c in $commands; do
    echo "        $c) words=\"${command_words[$c]}\" ;;"
  done
  echo "        *) words=\"$general_words\"; [[ \$cur == -* || -z \$commands ]] || words=\$commands ;;"
  echo '    esac'
  echo '    if [[ -n $command && $cur != -* ]]; then return; fi'
  echo '    COMPREPLY=($(compgen -W "$words" -- "$cur"))'
  echo '}'
  echo "complete -F $fn $name"
} >"$output.tmp"
bash -n "$output.tmp"
mv "$output.tmp" "$output"
