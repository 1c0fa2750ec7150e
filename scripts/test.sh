#!/usr/bin/env bash
# Checks the layout of the C++, builds and runs every test, lints the sources, then the whole suite again
# under AddressSanitizer and UndefinedBehaviorSanitizer; any failure, finding or sanitizer report fails.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

# The tree's C++ is laid out as .clang-format says (clang-format 14, from setup.sh),
# the Python package's Python as autopep8 lays it out (its settings in python/pyproject.toml).
scripts/setup.sh --packages-only
find include src tools tests fuzz bench examples python/src python/tests -name '*.cpp' -o -name '*.h' |
  sort | xargs clang-format --dry-run --Werror
(cd python && autopep8 --diff --exit-code --recursive .)

# Everything, the Python package included (Debian's own interpreter, its numpy and pybind11).
scripts/setup.sh --preset dev
ctest --preset dev -j "$jobs"

# Lint: .clang-tidy's checks over the library's, the tool's and the Python binding's sources, with the dev
# build's compile commands; any finding fails.
tidy_log=build/clang-tidy.log
run-clang-tidy-14 -p build -quiet -j "$jobs" "$PWD/(src|tools|python/src)/" >"$tidy_log" 2>&1 ||
  { cat "$tidy_log"; echo "test.sh: clang-tidy did not run through" >&2; exit 1; }
if grep -qE '(warning|error): ' "$tidy_log"; then
  grep -E -A3 '(warning|error): ' "$tidy_log"
  echo "test.sh: clang-tidy found the above" >&2
  exit 1
fi

# The sanitizer build also builds the fuzz targets as libFuzzer fuzzers: their
# corpora replay and each gets a short run among its tests.
scripts/setup.sh --preset asan-ubsan-fuzz
ctest --preset asan-ubsan-fuzz -j "$jobs"

# Threads against threads under ThreadSanitizer (its options, which the build needs too as it lists the
# tests by running them, come with the preset).
scripts/setup.sh --preset tsan
ctest --preset tsan
echo "test.sh: all tests passed, also under address,undefined and thread sanitizers"
