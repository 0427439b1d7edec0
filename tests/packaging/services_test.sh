#!/usr/bin/env bash
# Session-bus activation from the unpacked service files: a private bus whose
# only service folder is the package's starts the package's program for each
# bus name (Corvane.RemoteConsole, the bindery calls). The files are used as
# they are, in a private mount namespace where the package lies over /usr;
# where this machine cannot make one, on copies naming the unpacked programs.
# The systemd user unit is checked the same way.
#   services_test.sh OUT_DIR
source "$(dirname "$0")/lib.sh"
out=$1
root=$out/root
command -v dbus-daemon >/dev/null && command -v dbus-send >/dev/null || skip "dbus-daemon and dbus-send are not installed"

services=$root/usr/share/dbus-1/services
declare -A wanted=([Corvane]=Corvane.RemoteConsole [nimbrel-bindery]=OLE16NWC.OLE16NWBinderyCalls)
for program in "${!wanted[@]}"; do
  if [ -x "$root/usr/bin/$program" ] && [ ! -f "$services/${wanted[$program]}.service" ]; then
    fail "$program is installed without its activation file ${wanted[$program]}.service"
  fi
done

shopt -s nullglob
names=()
for file in "$services"/*.service; do
  name=$(sed -n 's/^Name=//p' "$file")
  exec_line=$(sed -n 's/^Exec=//p' "$file")
  [ "$(basename "$file")" = "$name.service" ] || fail "$(basename "$file") holds the name '$name'"
  program=${exec_line%% *}
  case $program in
    /usr/bin/*) [ -x "$root$program" ] || fail "$name starts $program, which the package does not hold" ;;
    *) fail "$name starts '$program', not an installed program in /usr/bin" ;;
  esac
  names+=("$name")
done
[ ${#names[@]} -gt 0 ] || fail "no activation file in the package"

# Runs in the view of the installed package. $1: the folder the bus looks in;
# $2: what /usr is from the bus's view (to compare the started program).
activate_all() {
  local dir=$1 usr=$2 work=$3
  shift 3
  cat >"$work/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$work/bus.socket</listen>
  <servicedir>$dir</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
  local bus=unix:path=$work/bus.socket status=0 name pid exe
  # What the started programs find: no display, settings of their own.
  env -i PATH=/usr/bin:/bin HOME="$work/home" XDG_RUNTIME_DIR="$work/run" NIMBREL_CONFIG_DIR="$work/home" \
    QT_QPA_PLATFORM=offscreen LANG=C.UTF-8 \
    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/bus.log" 2>&1 &
  local daemon=$!
  for _ in $(seq 1 100); do [ -S "$work/bus.socket" ] && break; sleep 0.1; done
  for name in "$@"; do
    if ! dbus-send --bus="$bus" --print-reply --reply-timeout=60000 --dest=org.freedesktop.DBus /org/freedesktop/DBus \
        org.freedesktop.DBus.StartServiceByName string:"$name" uint32:0 >"$work/reply" 2>&1; then
      echo "FAIL: the bus could not start $name: $(cat "$work/reply")" >&2
      status=1
      continue
    fi
    pid=$(dbus-send --bus="$bus" --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:"$name" | sed -n 's/.*uint32 //p')
    exe=$(readlink "/proc/$pid/exe")
    if [[ $exe != "$usr"/bin/* ]] || ! cmp -s "/proc/$pid/exe" "$usr/bin/$(basename "$exe")"; then
      echo "FAIL: $name is owned by $exe, not by a program of the package" >&2
      status=1
    else
      echo "$name started $exe"
    fi
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
  done
  kill "$daemon"
  wait "$daemon" 2>/dev/null || true
  return $status
}

mkdir -p "$scratch/home" "$scratch/run"
chmod 700 "$scratch/run"
if can_run_as_installed "$root"; then
  echo "bus activation with the package over /usr"
  run_as_installed "$root" "$(declare -f activate_all); activate_all /usr/share/dbus-1/services /usr $scratch ${names[*]}" ||
    fail "activation from the installed files"
  if ! command -v systemd-analyze >/dev/null; then
    echo "systemd-analyze is not installed: the user unit is only read, not verified"
  elif [ -f "$root/usr/lib/systemd/user/nimbrel-server.service" ]; then
    run_as_installed "$root" "XDG_RUNTIME_DIR=$scratch/run systemd-analyze verify --user /usr/lib/systemd/user/nimbrel-server.service" \
      >"$scratch/verify" 2>&1 || fail "systemd-analyze verify: $(cat "$scratch/verify")"
  fi
else
  echo "no private mount namespace here: activating from copies that name the unpacked programs"
  mkdir -p "$scratch/services"
  for file in "$services"/*.service; do
    sed "s|^Exec=/usr/|Exec=$root/usr/|" "$file" >"$scratch/services/$(basename "$file")"
  done
  activate_all "$scratch/services" "$root/usr" "$scratch" "${names[@]}" || fail "activation from the unpacked files"
fi
unit=$root/usr/lib/systemd/user/nimbrel-server.service
if [ -x "$root/usr/bin/nimbrel-server" ]; then
  grep -q '^ExecStart=/usr/bin/nimbrel-server --shares ' "$unit" || fail "the user unit does not start /usr/bin/nimbrel-server"
fi
finish
