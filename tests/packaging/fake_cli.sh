#!/bin/sh
# A program with commands, answering --help in the suite's layout, for the
# completion generator's tests.
common='Common options:
  --json      print JSON
  --help      this help;  --version  the suite'"'"'s version'
login='Logging in (verbs that name a SERVER):
  --user NAME           user to log in as
  --password-file FILE  read the password from the first line of FILE
  --protocol ncp|smb    network to use'
case "$1 $2" in
  "--help "|" ")
    printf '%s\n' "Usage: fake COMMAND [WORDS...] [OPTIONS]" "Manage things." "" "Commands:" \
      "  servers  list the servers" "  info     server information of one server" \
      "  volume   one volume" \
      "  broken   a command without help of its own" "" "$login" "" "$common" ;;
  "servers --saved")
    # The saved lists, as --format tsv --no-headers prints them.
    printf 'ALPHA\tncp\nBETA\tsmb\n' ;;
  "volume --help")
    printf '%s\n' "Usage: fake volume SERVER VOLUME [info|users [DIR]]" \
      "       fake volume SERVER VOLUME trustees [set USER none|read]" "Show a volume." "" "$login" "" "$common" ;;
  "servers --help")
    printf '%s\n' "Usage: fake servers [--search | --saved]" "List the servers; --search looks again." "" "$common" ;;
  "info --help")
    printf '%s\n' "Usage: fake info SERVER" "Show a server." "" "$login" "" "$common" ;;
  *) echo "fake: no help for '$1'" >&2; exit 2 ;;
esac
