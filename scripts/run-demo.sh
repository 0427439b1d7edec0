#!/usr/bin/env bash
# Opens the suite against simulated Nimbrel servers on this machine: installs
# what is missing, builds what is missing, starts nimbrel-server with its
# embedded default scenario on a temporary shares root and loopback addresses,
# then opens the programs: Quillon with the simulated network provider (so a
# search finds the simulated servers and the demo passwords log in, e.g.
# SUPERVISOR / NIMBREL) and Tarlow, broadcasting on 127.255.255.255 on a free
# port. The workstation starts logged in to the NetWare-only server CALYX as
# SUPERVISOR, so that server is listed too, and SUPERVISOR is the user the
# login proposes. Tarlow opens at the left edge, Quillon at the right edge in
# front of it, with a hint line. Closing Quillon stops Tarlow and the simulator and unmounts its
# shares. One demo runs at a time: a second run says which one holds it.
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
# One demo at a time, and Quillon allows one window per user: say so rather
# than open a second set of windows that quits without a word.
lock_dir=${XDG_RUNTIME_DIR:-/tmp/nimbrel-$(id -u)}
mkdir -p "$lock_dir" && chmod 700 "$lock_dir"
if [ -z "${NIMBREL_DEMO_LOCKED:-}" ]; then
  exec {demo_lock}>"$lock_dir/nimbrel-demo.lock"
  if ! flock -n "$demo_lock"; then
    echo "A demo is already running (started by: $(cat "$lock_dir/nimbrel-demo.pid" 2>/dev/null || echo 'unknown')):" >&2
    echo "close its Quillon window to stop it, then run $0 again." >&2
    exit 1
  fi
  echo "process $$ at $(date '+%H:%M:%S')" >"$lock_dir/nimbrel-demo.pid"
  export NIMBREL_DEMO_LOCKED=1
fi
if [ -e "$lock_dir/Quillon.lock" ] && ! flock -n "$lock_dir/Quillon.lock" true; then
  echo "Quillon is already running for this user, and it opens only one window per user:" >&2
  echo "close it, then run $0 again." >&2
  exit 1
fi

# The compiler cache, as the test command uses it.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$source_dir" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
if [ ! -x "$tarlow" ] || [ ! -x "$quillon" ] || [ ! -x "$build/bin/Corvane" ] || [ ! -x "$server" ] || [ ! -f "$nwcalls" ]; then
  [ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}"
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
# SUPERVISOR is the workstation's network user (the login proposes it), and
# the workstation starts logged in to CALYX, which only speaks NetWare.
NIMBREL_NETWARE_PASSWORD=NIMBREL "$server" --shares "$shares" --udp-address 127.0.0.2 --udp-port "$port" \
  --provider-socket "$work/provider.sock" --control-socket "$work/control.sock" \
  --network-user SUPERVISOR --netware-login CALYX:SUPERVISOR >"$work/server.log" 2>&1 &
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
# Side by side: Tarlow first, at the left edge; Quillon after it at the right
# edge, so it comes up in front and neither covers the other.
"$tarlow" -geometry +0+0 &
tarlow_pid=$!
for _ in $(seq 1 30); do
  kill -0 "$tarlow_pid" 2>/dev/null || break
  [ -n "${DISPLAY:-}" ] && command -v xwininfo >/dev/null && xwininfo -root -tree 2>/dev/null | grep -q '"Tarlow' && break
  sleep 0.1
done
status=0
NIMBREL_DEMO=1 "$quillon" -geometry -0+0 || status=$?
exit "$status"
