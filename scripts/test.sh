#!/usr/bin/env bash
# Installs what the build needs, builds everything and runs every test, then
# the whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer
# and each fuzzer for a few seconds. Build directories: QUENDRIX_BUILD_DIR
# (default build), QUENDRIX_ASAN_BUILD_DIR and QUENDRIX_FUZZ_BUILD_DIR
# (default that name with -asan and -fuzz).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/need-packages.sh cmake g++ make libgtest-dev libbenchmark-dev lrzsz clang-format clang \
  libgensio-dev libssl-dev libmd-dev ser2net openssl \
  libclang-rt-dev man-db groff-base dpkg-dev file lintian nlohmann-json3-dev \
  ansible-core ansible-lint openssh-server openssh-client pylint python3-pycodestyle \
  python3-voluptuous python3-pytest python3-pytest-xdist python3-pytest-forked

build=${QUENDRIX_BUILD_DIR:-build}
asan=${QUENDRIX_ASAN_BUILD_DIR:-$build-asan}
fuzz=${QUENDRIX_FUZZ_BUILD_DIR:-$build-fuzz}
# The tests run quendrix, which warns of QUENDRIX_ names that are none of its
# settings: the script's own stay out of their environment.
unset QUENDRIX_BUILD_DIR QUENDRIX_ASAN_BUILD_DIR QUENDRIX_FUZZ_BUILD_DIR
# The tests are on whatever an earlier configure left in the cache (the
# README's build turns them off), and a pass that finds none fails.
cmake -S . -B "$build" -DQUENDRIX_WERROR=ON -DQUENDRIX_TESTS=ON
cmake --build "$build" -j "$(nproc)"

# The formatting is part of the build's hygiene.
files=$(git ls-files '*.cpp' '*.h' 2>/dev/null || true)
if [ -n "$files" ]; then
  # shellcheck disable=SC2086
  clang-format --dry-run --Werror $files
fi

# Most pseudo-terminal and end-to-end tests wait on the line's time rather
# than compute, so they run more at once than there are cores.
jobs=$(( $(nproc) * 2 > 8 ? $(nproc) * 2 : 8 ))
ctest --test-dir "$build" --output-on-failure --no-tests=error -j "$jobs"

cmake -S . -B "$asan" -DQUENDRIX_WERROR=ON -DQUENDRIX_SANITIZE=ON -DQUENDRIX_TESTS=ON
cmake --build "$asan" -j "$(nproc)"
ctest --test-dir "$asan" --output-on-failure --no-tests=error -j "$jobs"

if command -v clang++ >/dev/null; then
  QUENDRIX_FUZZ_BUILD_DIR=$fuzz scripts/fuzz.sh 5
fi
