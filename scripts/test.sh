#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
# NIMBREL_SANITIZE=1 builds and tests with AddressSanitizer and UBSan.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build=build
sanitize=OFF
type=RelWithDebInfo
if [ "${NIMBREL_SANITIZE:-0}" = "1" ]; then
  build=build-asan
  sanitize=ON
  type=Debug
fi

# A compiler cache, when there is one, makes the next run of a clone quick;
# paths are taken relative to the tree so any clone shares it.
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR="$(pwd)" CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE="$type" -DNIMBREL_SANITIZE="$sanitize" "${launcher[@]}"
cmake --build "$build" -j"$(nproc)"

# No display is needed: GUI tests run offscreen.
unset DISPLAY
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure --timeout 300 -j"$(nproc)"
