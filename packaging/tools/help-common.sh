# Shared by the generators (sourced): asking a program for its help the way
# a user without a display would, and reading its commands.

# ask_help PROGRAM [COMMAND]: PROGRAM [COMMAND] --help, without a display.
ask_help() {
  local program=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$program" "$@" --help </dev/null
}

# The items under a "Commands:" heading of the help on stdin, one a line.
list_commands() {
  awk '/^Commands:$/ { c = 1; next } /^[^ ]/ { c = 0 } c && /^  [a-z][-a-z0-9]*( |$)/ { print $1 }'
}
