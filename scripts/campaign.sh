#!/usr/bin/env bash
# Runs N more seeded fault campaigns (default 1000) on the simulated world,
# from a seed of its own choice or the one given second. A failing seed is
# printed with the way to replay it alone.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-1000}
first=${2:-$(( (RANDOM << 15 | RANDOM) + 1000 ))}
build=${QUENDRIX_BUILD_DIR:-build}
cmake -S . -B "$build" >/dev/null
cmake --build "$build" -j "$(nproc)" --target quendrix_sim_tests
echo "campaigns: $runs runs from seed $first"
QUENDRIX_CAMPAIGN_RUNS=$runs QUENDRIX_CAMPAIGN_FIRST_SEED=$first \
  "$build/tests/quendrix_sim_tests" --gtest_filter='Campaign.*'
