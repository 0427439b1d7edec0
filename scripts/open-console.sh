#!/usr/bin/env bash
# Opens the remote console (Corvane) of a simulated server through the session
# bus, as Quillon's Console button will, and waits until it is closed.
#
#   scripts/open-console.sh SERVER [--user NAME] [--netware]
#
# Needs the simulator's network in the environment (run-demo.sh exports it):
# NIMBREL_PROVIDER_SOCKET and NIMBREL_SHARES_ROOT, and the datagram settings
# (NIMBREL_DATAGRAM_PORT, NIMBREL_BROADCAST_ADDRESS) so that the console finds
# its own connection. The password comes from NIMBREL_CONSOLE_PASSWORD or is
# asked for (the demo servers' SUPERVISOR password is NIMBREL).
# Without a session bus it starts a private one that activates the console
# from the build folder. NIMBREL_BUILD_DIR chooses the build folder (build).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${NIMBREL_BUILD_DIR:-build}
build=$(cd "$build" 2>/dev/null && pwd || echo "$build")

if [ $# -lt 1 ] || [ "$1" = "--help" ]; then
  sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
  exit 0
fi
if [ -z "${NIMBREL_PROVIDER_SOCKET:-}" ] || [ -z "${NIMBREL_SHARES_ROOT:-}" ]; then
  echo "open-console: NIMBREL_PROVIDER_SOCKET and NIMBREL_SHARES_ROOT must name the simulator's" >&2
  echo "provider socket and shares root (scripts/run-demo.sh sets them)." >&2
  exit 2
fi
export NIMBREL_NETWORK_CLIENT=${NIMBREL_NETWORK_CLIENT:-sim}

if [ ! -x "$build/bin/Corvane" ] || [ ! -x "$build/bin/nimbrel-open-console" ]; then
  cmake --build "$build" -j2 --target Corvane nimbrel-open-console
fi

if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then
  exec dbus-run-session --config-file="$build/dbus-services/session-bus.conf" -- "$0" "$@"
fi
export NIMBREL_CORVANE="$build/bin/Corvane"
exec "$build/bin/nimbrel-open-console" "$@"
