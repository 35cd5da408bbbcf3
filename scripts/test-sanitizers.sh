#!/usr/bin/env bash
# The whole test suite built with AddressSanitizer and UndefinedBehaviorSanitizer,
# then the worker, session, viewer and host tests built with ThreadSanitizer (those that
# run threads). Installs what is missing first; the benchmarks are not built.
# ThreadSanitizer's suppressions (tests/workers/tsan.supp) and its
# ignore_noninstrumented_modules flag cover only reports inside Qt's
# uninstrumented code; the file says why for each.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
jobs="$(nproc)"
bash scripts/ensure-deps.sh

cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISOLO_ASAN=ON -DBRISOLO_BENCH=OFF -DBRISOLO_TESTS=ON
cmake --build build-asan -j "$jobs"
(cd build-asan &&
  ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 QT_QPA_PLATFORM=offscreen \
    ctest --output-on-failure -j "$jobs" --timeout 900)

tsan_tests=(workers_tests session_tests viewer_tests host_tests)
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISOLO_TSAN=ON -DBRISOLO_BENCH=OFF -DBRISOLO_TESTS=ON
cmake --build build-tsan -j "$jobs" --target "${tsan_tests[@]}"
for test in "${tsan_tests[@]}"; do
  echo "== $test (ThreadSanitizer)"
  TSAN_OPTIONS="suppressions=$root/tests/workers/tsan.supp ignore_noninstrumented_modules=1" \
    QT_QPA_PLATFORM=offscreen "build-tsan/bin/$test"
done
