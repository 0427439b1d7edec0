#!/usr/bin/env bash
# Writes a bash completion script from a program's --help (and, for a
# program with commands, from each "PROGRAM COMMAND --help"), so completion
# follows the program's options as they change.
#
#   help-to-completion.sh PROGRAM NAME OUTPUT [ZSH_OUTPUT FISH_OUTPUT]
#
# The zsh script runs the same function through zsh's bash completion
# layer; the fish script is fish's own, from the same lists.
#
# Commands are the items under a "Commands:" heading. Options are every
# --word of the help; an option's value is the word after it in an item
# ("  --scenario FILE  ...") or a usage line ("[--protocol ncp|smb]"):
# FILE, PATH, SOCKET or P complete file names, DIR folders, a|b|c those
# words, anything else nothing. Words after the command complete from the
# usage lines: sub-actions at their position, and SERVER from the saved
# server lists (PROGRAM servers --saved), so completing never searches.
set -euo pipefail

if [ $# -ne 3 ] && [ $# -ne 5 ]; then
  echo "usage: $0 PROGRAM NAME OUTPUT [ZSH_OUTPUT FISH_OUTPUT]" >&2
  exit 2
fi
program=$1 name=$2 output=$3 zsh_output=${4:-} fish_output=${5:-}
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

# "position<TAB>word" for the words a command's usage lines name at each
# position after the command: lower-case sub-actions (alternatives with |,
# choices inside [ | ]) and SERVER. Options end a line's positions.
positions_of() {
  awk -v name="$name" -v command="$1" '
    tolower($0) ~ /^usage: / || $0 ~ /^       [^ ]/ {
      line = $0; sub(/^[Uu][Ss][Aa][Gg][Ee]: */, "", line); sub(/^ +/, "", line)
      n = split(line, w, / +/)
      if (w[1] != name || w[2] != command) next
      pos = 0; depth = 0
      for (i = 3; i <= n; i++) {
        t = w[i]
        if (t == "|") { if (depth > 0) pos = start[depth]; continue }
        opens = 0
        while (substr(t, 1, 1) == "[") { t = substr(t, 2); start[++depth] = pos; opens++ }
        closes = 0
        while (t ~ /\]$/) { t = substr(t, 1, length(t) - 1); closes++ }
        sub(/\.\.\.$/, "", t)
        if (t ~ /^-/) break
        if (t != "") {
          pos++
          k = split(t, alt, "|")
          for (j = 1; j <= k; j++)
            if (alt[j] ~ /^[a-z][a-z]*$/ || alt[j] == "SERVER") print pos "\t" alt[j]
        }
        depth -= closes; if (depth < 0) depth = 0
      }
    }' | sort -u
}

collect <<<"$general"
general_words=$words
declare -A command_words=()
declare -A positional=()  # "command:position" -> words
for c in $commands; do
  if text=$(ask_help "$program" "$c" 2>/dev/null) && grep -qi '^usage: ' <<<"$text"; then
    collect <<<"$text"
    command_words[$c]=$words
    while IFS=$'\t' read -r pos word; do
      [ -n "$pos" ] || continue
      positional[$c:$pos]+="${positional[$c:$pos]:+ }$word"
    done < <(positions_of "$c" <<<"$text")
  else
    command_words[$c]=$general_words
  fi
done
# Server names come from the saved lists, never from the network.
has_servers=0
grep -qw servers <<<"$commands" && has_servers=1
# Each position's literal words, and the positions that take a SERVER.
declare -A literal=() server_at=()
mapfile -t position_keys < <(printf '%s\n' "${!positional[@]}" | grep -v '^$' | sort)
for key in "${position_keys[@]}"; do
  list=" ${positional[$key]} "
  [[ $list == *" SERVER "* ]] && ((has_servers)) && server_at[$key]=1
  list=${list// SERVER / }
  list=${list# }
  literal[$key]=${list% }
done
# Options that take a value: the word after them is not a position.
valued=$(printf '%s\n' "${!value_of[@]}" | sort | tr '\n' ' ' | sed 's/ $//')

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
  echo '    if [[ -n $command && $cur != -* ]]; then'
  echo '        # The position of the word being typed after the command.'
  echo "        local valued=\" $valued \" pos=0 skip=0 after=0"
  echo '        for ((i = 1; i < COMP_CWORD; i++)); do'
  echo '            w=${COMP_WORDS[i]}'
  echo '            if ((skip)); then skip=0; continue; fi'
  echo '            if [[ $w == -* ]]; then [[ $w != *=* && $valued == *" $w "* ]] && skip=1; continue; fi'
  echo '            if ((after)); then ((pos++)); elif [[ $w == "$command" ]]; then after=1; fi'
  echo '        done'
  echo '        case $command:$((pos + 1)) in'
  for key in "${position_keys[@]}"; do
    saved=""
    [ -n "${server_at[$key]:-}" ] && saved=" \$(\"\${COMP_WORDS[0]}\" servers --saved --format tsv --no-headers 2>/dev/null | cut -f1)"
    echo "            $key) words=\"${literal[$key]}$saved\" ;;"
  done
  echo '            *) return ;;'
  echo '        esac'
  echo '    fi'
  echo '    COMPREPLY=($(compgen -W "$words" -- "$cur"))'
  echo '}'
  echo "complete -F $fn $name"
} >"$output.tmp"
bash -n "$output.tmp"
mv "$output.tmp" "$output"
[ -n "$zsh_output" ] || exit 0

{
  echo "#compdef $name"
  echo "# zsh completion for $name, made from its --help: the bash function"
  echo "# below, run by zsh's bash completion layer."
  echo 'autoload -U +X bashcompinit && bashcompinit'
  sed -n "/^$fn() {/,/^}/p" "$output"
  echo "complete -F $fn $name"
  echo '# Called by the completion system: complete this time too.'
  echo "[[ -n \${compstate-} ]] && _bash_complete -F $fn"
} >"$zsh_output.tmp"
if command -v zsh >/dev/null; then zsh -n "$zsh_output.tmp"; fi
mv "$zsh_output.tmp" "$zsh_output"

# fish: the words after the command by position, the options per command.
fish_fn="__$(tr -c 'A-Za-z0-9_\n' '_' <<<"$name")_words"
fish_list() { tr ' ' '\n' <<<"$1" | grep -v '^$' | tr '\n' ' ' | sed 's/ $//'; }
{
  echo "# fish completion for $name, made from its --help"
  echo "function $fish_fn"
  echo "    set -l commands $(fish_list "$commands")"
  echo "    set -l valued $(fish_list "$valued")"
  echo '    set -l command ""; set -l pos 0; set -l skip 0'
  echo '    for w in (commandline -opc)[2..-1]'
  echo '        if test $skip = 1; set skip 0; continue; end'
  echo '        if string match -q -- "-*" $w'
  echo '            if contains -- $w $valued; set skip 1; end'
  echo '            continue'
  echo '        end'
  echo '        if test -z "$command"'
  echo '            if contains -- $w $commands; set command $w; end'
  echo '            continue'
  echo '        end'
  echo '        set pos (math $pos + 1)'
  echo '    end'
  echo '    if test -z "$command"; printf "%s\n" $commands; return; end'
  echo '    switch "$command:"(math $pos + 1)'
  for key in "${position_keys[@]}"; do
    echo "        case '$key'"
    [ -n "${server_at[$key]:-}" ] && echo "            $name servers --saved --format tsv --no-headers 2>/dev/null | string split -f1 \t"
    [ -n "${literal[$key]// /}" ] && echo "            printf '%s\n' $(fish_list "${literal[$key]}")"
  done
  echo '    end'
  echo 'end'
  echo "complete -c $name -f -a '($fish_fn)'"
  fish_option() {
    local condition=$1 opt=$2 value=${value_of[$opt]:-}
    local line="complete -c $name $condition -l ${opt#--}"
    case $value in
      "") ;;
      FILE|PATH|SOCKET|P) line+=" -r -F" ;;
      DIR) line+=" -r -a '(__fish_complete_directories)'" ;;
      *'|'*) line+=" -x -a '${value//|/ }'" ;;
      *) line+=" -x" ;;
    esac
    echo "$line"
  }
  for opt in $general_words; do fish_option "-n '__fish_use_subcommand'" "$opt"; done
  for c in $commands; do
    for opt in ${command_words[$c]}; do fish_option "-n '__fish_seen_subcommand_from $c'" "$opt"; done
  done
} >"$fish_output.tmp"
if command -v fish >/dev/null; then fish --no-execute "$fish_output.tmp"; fi
mv "$fish_output.tmp" "$fish_output"
