#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test: first the
# normal build (build/), then the same tests built with AddressSanitizer and
# UBSan (build-asan/).
#   NIMBREL_SKIP_SANITIZE=1  the normal suite only
#   NIMBREL_SANITIZE=1       the sanitizer suite only
# Each suite prints how many minutes its build and its tests took.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# A compiler cache, when there is one, makes the next run of a clone quick;
# paths are taken relative to the tree so any clone shares it.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

# No display is needed: GUI tests run offscreen.
unset DISPLAY
export QT_QPA_PLATFORM=offscreen

minutes() { awk -v s="$1" 'BEGIN { printf "%.1f", s / 60 }'; }

# suite BUILD_FOLDER BUILD_TYPE SANITIZE
suite() {
  local build=$1 type=$2 sanitize=$3 start=$SECONDS built
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DNIMBREL_SANITIZE="$sanitize" "${launcher[@]}"
  cmake --build "$build" -j"$(nproc)"
  built=$SECONDS
  (cd "$build" && ctest --output-on-failure --timeout 300 -j"$(nproc)")
  echo "test.sh: $build built in $(minutes $((built - start))) min, tested in $(minutes $((SECONDS - built))) min"
}

sanitized() {
  # The options reach every test and every program a test starts; tests that
  # start a program with an environment of their own pass them on
  # (tests/support/sanitizer.h).
  export ASAN_OPTIONS=${ASAN_OPTIONS:-detect_leaks=1}
  export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
  export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$(pwd)/tests/lsan.supp}
  suite build-asan Debug ON
}

if [ "${NIMBREL_SANITIZE:-0}" = "1" ]; then
  sanitized
  exit 0
fi
suite build RelWithDebInfo OFF
if [ "${NIMBREL_SKIP_SANITIZE:-0}" != "1" ]; then
  sanitized
fi
