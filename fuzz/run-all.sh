#!/usr/bin/env bash
# Runs the fuzz targets one after the other, each for SECONDS (default 600)
# from its corpus in the repo, and merges back only the inputs that reach new
# code, so that the corpora stay small.
#   fuzz/run-all.sh [BUILD_DIR] [SECONDS] [TARGET...]
# BUILD_DIR is a clang build with -DNIMBREL_BUILD_FUZZ=ON (see fuzz/README.md).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-fuzz}
seconds=${2:-600}
shift $(( $# > 2 ? 2 : $# ))
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(settings_fuzz netmgt_reply_fuzz provider_request_fuzz provider_reply_fuzz
                                   scenario_fuzz engine_fuzz datagram_fuzz tarlow_dispatch_fuzz)
mkdir -p "$build/fuzz/logs" "$build/fuzz/artifacts"
for t in "${targets[@]}"; do
  work="$build/fuzz/work/$t"
  mkdir -p "$work" "fuzz/corpus/$t"
  echo "== $t for ${seconds}s"
  nice -n 10 "$build/fuzz/$t" -max_total_time="$seconds" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="$build/fuzz/artifacts/$t-" "$work" "fuzz/corpus/$t" \
    >"$build/fuzz/logs/$t.log" 2>&1 || echo "   $t stopped with a finding: see $build/fuzz/logs/$t.log"
  nice -n 10 "$build/fuzz/$t" -merge=1 -max_len=4096 "fuzz/corpus/$t" "$work" >"$build/fuzz/logs/$t.merge.log" 2>&1 || true
  grep -E '^stat::number_of_executed_units|^#[0-9]+ *DONE' "$build/fuzz/logs/$t.log" | tail -2 || true
done
