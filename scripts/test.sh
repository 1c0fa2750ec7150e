#!/usr/bin/env bash
# Builds and runs every test, then the whole suite again under AddressSanitizer
# and UndefinedBehaviorSanitizer; any failure or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The Python package too, for Debian's own interpreter (its numpy and pybind11).
scripts/setup.sh build -DORNA_BUILD_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3
ctest --test-dir build --output-on-failure -j "$jobs"

# The sanitizer build also builds the fuzz targets as libFuzzer fuzzers: their
# corpora replay and each gets a short run among its tests.
CC=clang CXX=clang++ scripts/setup.sh build-asan -DORNA_SANITIZE=address,undefined -DORNA_BUILD_BENCH=OFF \
  -DCMAKE_BUILD_TYPE=Debug -DORNA_LIBFUZZER=ON -DORNA_BUILD_PYTHON=ON -DPython_EXECUTABLE=/usr/bin/python3
ASAN_OPTIONS=abort_on_error=0:halt_on_error=1:detect_leaks=1 \
UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"

# Threads against threads under ThreadSanitizer (the build lists the tests by running them too).
export TSAN_OPTIONS="halt_on_error=1 suppressions=$PWD/tests/tsan.supp"
CC=clang CXX=clang++ scripts/setup.sh build-tsan -DORNA_SANITIZE=thread -DORNA_BUILD_BENCH=OFF \
  -DORNA_BUILD_FUZZ=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo
ctest --test-dir build-tsan --output-on-failure -R '^Concurrency[./]'
echo "test.sh: all tests passed, also under address,undefined and thread sanitizers"
