#!/usr/bin/env bash
# Opens the suite against simulated Nimbrel servers on this machine: installs
# what is missing, builds what is missing, starts nimbrel-server with its
# embedded default scenario on a temporary shares root and loopback addresses,
# then opens the programs: Quillon with the simulated network provider (so a
# search finds the simulated servers and the demo passwords log in, e.g.
# SUPERVISOR / NIMBREL) and Tarlow, broadcasting on 127.255.255.255 on a free
# port. Closing Quillon stops Tarlow and the simulator and unmounts its shares.
#
#   scripts/run-demo.sh              # needs a display
#   xvfb-run -a scripts/run-demo.sh  # in a virtual display
#
# NIMBREL_BUILD_DIR chooses the build folder (default: build).
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$(pwd)
build=${NIMBREL_BUILD_DIR:-build}

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display: DISPLAY is not set, so the windows cannot be shown."
  if [ -t 0 ] && command -v xvfb-run >/dev/null; then
    read -r -p "Run the demo in a virtual display (xvfb-run) instead? [y/N] " answer
    case "$answer" in
      y|Y|yes|YES) exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$@" ;;
    esac
  fi
  echo "To run it in a virtual display: xvfb-run -a $0"
  exit 1
fi

bash scripts/install-deps.sh

tarlow="$build/ipsetter/Tarlow"
quillon="$build/bin/Quillon"
server="$build/server/daemon/nimbrel-server"
nwcalls="$build/bin/libnimbrel_nwcalls.so"
if [ ! -x "$tarlow" ] || [ ! -x "$quillon" ] || [ ! -x "$build/bin/Corvane" ] || [ ! -x "$server" ] || [ ! -f "$nwcalls" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  cmake --build "$build" -j2 --target Tarlow Quillon Corvane nimbrel-server nimbrel_nwcalls nimbrel-bindery
fi
# The console is opened through the session bus: give the demo one if there is none.
if [ -z "${DBUS_SESSION_BUS_ADDRESS:-}" ] && [ -z "${NIMBREL_DEMO_IN_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  NIMBREL_DEMO_IN_BUS=1 exec dbus-run-session -- "$0" "$@"
fi

# A UDP port that nothing on this machine holds (from /proc/net/udp).
free_udp_port() {
  local -A used=()
  local addr port
  while read -r _ addr _; do
    [[ $addr == *:* ]] || continue
    used[$((16#${addr##*:}))]=1
  done < <(cat /proc/net/udp /proc/net/udp6 2>/dev/null)
  for _ in $(seq 1 200); do
    port=$((20000 + RANDOM % 40000))
    [ -z "${used[$port]:-}" ] && { echo "$port"; return; }
  done
  echo "no free UDP port found" >&2
  return 1
}

work=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-demo-XXXXXX")
shares="$work/shares"
config="$work/config"
mkdir -p "$shares" "$config"
server_pid=""
tarlow_pid=""

cleanup() {
  if [ -n "$tarlow_pid" ]; then kill "$tarlow_pid" 2>/dev/null || true; fi
  if [ -n "$server_pid" ] && kill -0 "$server_pid" 2>/dev/null; then
    kill "$server_pid" 2>/dev/null || true
    for _ in $(seq 1 50); do
      kill -0 "$server_pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$server_pid" 2>/dev/null || true
  fi
  # A daemon that did not unmount must not leave a mount behind.
  if mountpoint -q "$shares" 2>/dev/null; then
    fusermount3 -u -z "$shares" 2>/dev/null || umount -l "$shares" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

port=$(free_udp_port)
broadcast=127.255.255.255

# The programs read the datagram settings and the network client from the
# suite's settings file: the simulated provider, its shares and the NetWare library.
printf '[Datagram]\r\nPort=%s\r\nBroadcastAddress=%s\r\n[Network]\r\nClient=sim\r\nProviderSocket=%s\r\nSharesRoot=%s\r\n' \
  "$port" "$broadcast" "$work/provider.sock" "$shares" >"$config/mavren.ini"
export NIMBREL_CONFIG_DIR="$config"
export NIMBREL_NWCALLS="$(realpath "$nwcalls")"
export NIMBREL_DATAGRAM_PORT="$port"
export NIMBREL_BROADCAST_ADDRESS="$broadcast"

echo "Starting the simulated servers (datagram port $port, shares under $shares) ..."
"$server" --shares "$shares" --udp-address 127.0.0.2 --udp-port "$port" \
  --provider-socket "$work/provider.sock" --control-socket "$work/control.sock" >"$work/server.log" 2>&1 &
server_pid=$!

# Ready when the shares are mounted (or at least when the process stays up).
for _ in $(seq 1 100); do
  kill -0 "$server_pid" 2>/dev/null || break
  mountpoint -q "$shares" 2>/dev/null && break
  sleep 0.1
done
if ! kill -0 "$server_pid" 2>/dev/null; then
  echo "nimbrel-server did not start:" >&2
  cat "$work/server.log" >&2
  exit 1
fi

# The console of a simulated server, opened through the bus as Quillon will
# (NIMBREL_DEMO_CONSOLE=AURORA; SUPERVISOR's demo password unless given).
export NIMBREL_PROVIDER_SOCKET="$work/provider.sock" NIMBREL_SHARES_ROOT="$shares"
if [ -n "${NIMBREL_DEMO_CONSOLE:-}" ]; then
  NIMBREL_CONSOLE_PASSWORD=${NIMBREL_CONSOLE_PASSWORD:-NIMBREL} \
    bash scripts/open-console.sh "$NIMBREL_DEMO_CONSOLE" >"$work/console.log" 2>&1 &
fi

# What another terminal needs to reach the same servers with nimbrel or open-console.sh.
echo "To use nimbrel or scripts/open-console.sh from another terminal, first run:"
printf '  export %s\n' "NIMBREL_CONFIG_DIR=$config" "NIMBREL_NWCALLS=$NIMBREL_NWCALLS" \
  "NIMBREL_PROVIDER_SOCKET=$work/provider.sock" "NIMBREL_SHARES_ROOT=$shares" \
  "DBUS_SESSION_BUS_ADDRESS=${DBUS_SESSION_BUS_ADDRESS:-}"
echo "Opening Tarlow and Quillon (log in with SUPERVISOR / NIMBREL); close Quillon to stop the demo."
"$tarlow" &
tarlow_pid=$!
status=0
"$quillon" || status=$?
exit "$status"
