# Shared by the package tests (sourced). Each test gets the folder the
# nimbrel_deb fixture filled: nimbrel.deb, control/, root/ (the unpacked .deb).
set -euo pipefail

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
finish() {
  if [ "$failures" -ne 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
skip() {
  echo "SKIP: $*"
  exit 77
}

# A private temporary folder, removed on exit.
scratch=$(mktemp -d "${TMPDIR:-/tmp}/nimbrel-package-test-XXXXXX")
cleanups=()
cleanup() {
  local c
  for c in "${cleanups[@]}"; do eval "$c" || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT

# Runs a command (a bash snippet) in a private mount namespace in which the
# unpacked package lies over /usr, so that its files sit at the very paths
# the package installs them to; the machine itself stays untouched. Returns
# 125 when this machine cannot make such a namespace.
# NIMBREL_TEST_NO_NAMESPACE=1 tries the other way.
can_run_as_installed() {
  [ -z "${NIMBREL_TEST_NO_NAMESPACE:-}" ] || return 1
  unshare -m --propagation private true 2>/dev/null || return 1
  unshare -m --propagation private \
    sh -c "mount -t overlay overlay -o lowerdir='$1/usr':/usr /usr" 2>/dev/null
}
run_as_installed() {
  local root=$1
  shift
  unshare -m --propagation private bash -c '
    mount -t overlay overlay -o lowerdir="$1/usr":/usr /usr || exit 125
    shift
    eval "$@"' run_as_installed "$root" "$@"
}

# Programs the build made (one per line in expected-programs.txt).
read_list() {
  local f=$1
  grep -v '^$' "$f" || true
}
