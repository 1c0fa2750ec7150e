#!/usr/bin/env bash
# Builds and runs every test, then the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer; any failure or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

scripts/setup.sh build
ctest --test-dir build --output-on-failure -j "$jobs"

CC=clang CXX=clang++ scripts/setup.sh build-asan -DORNA_SANITIZE=address,undefined -DORNA_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug
ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "test.sh: all tests passed, also under address,undefined sanitizers"
