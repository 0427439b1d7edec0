#!/usr/bin/env bash
# Writes a section-1 manual page from a program's --help, so the page never
# drifts from the program.
#
#   help-to-man.sh PROGRAM NAME VERSION SUMMARY OUTPUT [EXTRA]
#
# The --help text is read in the suite's layout: "Usage:" lines, a
# description, then "Heading:" lines with items "  TERM  text" whose
# continuation lines are indented deeper. EXTRA is more text in the same
# layout (examples, see also) appended to the page. A program with commands
# gets a section per command from "PROGRAM COMMAND --help", without the
# parts that repeat the general help.
set -euo pipefail
source "$(dirname "$0")/help-common.sh"

if [ $# -lt 5 ]; then
  echo "usage: $0 PROGRAM NAME VERSION SUMMARY OUTPUT [EXTRA]" >&2
  exit 2
fi
program=$1 name=$2 version=$3 summary=$4 output=$5 extra=${6:-}

if ! help=$(ask_help "$program"); then
  echo "$name --help failed: every program must answer --help without a display" >&2
  exit 1
fi
if ! grep -qi '^usage: ' <<<"$help"; then
  echo "$name --help has no 'Usage:' line" >&2
  exit 1
fi
commands=$(list_commands <<<"$help")
examples=""
if [ -n "$commands" ]; then
  general_headings=$(grep -E '^[A-Z][^:]*:$' <<<"$help" || true)
  help+=$'\n\nCommands in detail:'
  for c in $commands; do
    text=$(ask_help "$program" "$c" 2>/dev/null) || continue
    # The commands' examples are gathered into one EXAMPLES section.
    examples+=$(awk '/^Examples:$/ { e = 1; next } /^[^ ]/ { e = 0 } e && NF { print }' <<<"$text")$'\n'
    # Up to the first part the general help already has.
    text=$(awk -v headings="$general_headings" '
      BEGIN { n = split(headings, h, "\n"); for (i = 1; i <= n; i++) seen[h[i]] = 1 }
      $0 in seen { exit }
      { print }' <<<"$text")
    help+=$'\n'"@@COMMAND $c"$'\n'"$text"
  done
  if [ -n "${examples//$'\n'/}" ]; then
    help+=$'\n\nExamples:\n'"$examples"
  fi
fi
if [ -n "$extra" ]; then
  help+=$'\n\n'$(cat "$extra")
fi

# --help lines are wrapped for a terminal; man fills its own paragraphs.
awk -v name="$name" -v version="$version" -v summary="$summary" '
function esc(s) {
  gsub(/\\/, "\\e", s)
  gsub(/-/, "\\-", s)
  if (s ~ /^[.\x27]/) s = "\\&" s
  return s
}
function heading(title) {
  end_block()
  print ".SH " esc(toupper(title))
}
function end_block() {
  if (mode == "pre") { print ".fi"; print ".RE" }
  mode = ""
}
BEGIN {
  print ".TH " toupper(esc(name)) " 1 \"\" \"Nimbrel " esc(version) "\" \"Nimbrel suite\""
  print ".SH NAME"
  print esc(name) " \\- " esc(summary)
  mode = ""; section = "synopsis"
}
# Usage lines and their continuations make the synopsis.
NR == 1 || (section == "synopsis" && $0 ~ "^ +" name "( |$)") {
  if (NR == 1) { print ".SH SYNOPSIS"; sub(/^[Uu][Ss][Aa][Gg][Ee]: */, "") } else { print ".br"; sub(/^ +/, "") }
  prog = $1; $1 = ""; sub(/^ /, "")
  print "\\fB" esc(prog) "\\fR " esc($0)
  next
}
section == "synopsis" { section = "description"; print ".SH DESCRIPTION" }
# The help of one command: its usage lines (continued at seven blanks), then
# its text as items.
/^@@COMMAND / { end_block(); print ".SS " esc($2); section = "command"; paragraph = 0; next }
section == "command" && (tolower($0) ~ /^usage: / || $0 ~ /^       /) {
  sub(/^[Uu][Ss][Aa][Gg][Ee]: */, ""); sub(/^ +/, "")
  print "\\fB" esc($0) "\\fR"
  print ".br"
  next
}
section == "command" { section = "items"; print ".PP" }
# "Heading:" or "Heading (a remark):" alone on its line.
/^[A-Z][^:]*:$/ && length($0) <= 60 {
  sub(/:$/, ""); heading($0); section = ($0 == "Examples" ? "examples" : "items"); paragraph = 0; next
}
/^$/ { end_block(); paragraph = 1; next }
# Options straight after the description get their own heading.
/^  [-\/]/ && section == "description" { heading("Options"); section = "items"; paragraph = 0 }
paragraph { print ".PP"; paragraph = 0 }
# "  TERM  text": an item; the term ends at the first run of two blanks.
/^  [^ ]/ && section == "items" {
  was = mode; end_block()
  line = substr($0, 3)
  term = line; text = ""
  if (match(line, /  +/)) { term = substr(line, 1, RSTART - 1); text = substr(line, RSTART + RLENGTH) }
  else {
    n = split(line, w, " ")
    # Indented prose rather than an item.
    if (w[1] !~ /^[-\/]/ && w[1] !~ /^[A-Z][A-Z0-9_]+$/) {
      if (was == "item") print ".PP"
      print esc(line); mode = "prose"
      next
    }
    # A term too long for its column: the option and its upper-case values.
    term = w[1]; i = 2
    while (i <= n && w[i] ~ /^[A-Z][A-Z0-9_:.|-]*(\.\.\.)?$/) term = term " " w[i++]
    text = ""
    for (; i <= n; i++) text = text (text == "" ? "" : " ") w[i]
  }
  print ".TP"
  print "\\fB" esc(term) "\\fR"
  if (text != "") print esc(text)
  mode = "item"
  next
}
/^   */ && mode == "item" { sub(/^ +/, ""); print esc($0); next }
# Indented text outside an item is an example, kept as it is.
/^  / {
  if (mode != "pre") { end_block(); print ".RS 4"; print ".nf"; mode = "pre" }
  sub(/^  /, ""); print esc($0); next
}
{ if (mode == "item") print ".PP"; end_block(); print esc($0) }
END { end_block() }
' <<<"$help" >"$output.tmp"
mv "$output.tmp" "$output"
