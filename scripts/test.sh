#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test three times over:
#   build/       the release build: unit, GUI and end-to-end tests;
#   build-asan/  the same tests on a build with AddressSanitizer and UndefinedBehaviorSanitizer,
#                leaks included, the end-to-end tests driving the sanitized program;
#   build-fuzz/  the libFuzzer targets (clang), each for a fixed number of inputs.
# Extra arguments go to every ctest, e.g. -R e2e.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BRENVIK_BUILD_DIR:-$root/build}
"$root/scripts/setup.sh" --tests

BRENVIK_BUILD_DIR=$build "$root/scripts/build.sh" -DBRENVIK_BUILD_TESTS=ON -DBRENVIK_BUILD_BENCHMARKS=ON
(cd "$build" && ctest --output-on-failure -j "$(nproc)" "$@")

BRENVIK_BUILD_DIR=$build-asan "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBRENVIK_BUILD_TESTS=ON -DBRENVIK_SANITIZE=ON
(cd "$build-asan" && ctest --output-on-failure -j "$(nproc)" "$@")

BRENVIK_BUILD_DIR=$build-fuzz "$root/scripts/build.sh" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_COMPILER=clang++-14 -DBRENVIK_BUILD_FUZZERS=ON
(cd "$build-fuzz" && ctest --output-on-failure "$@")
