#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, -DBRISOLO_FUZZ=ON, in build-fuzz) and
# runs them. Installs clang and its fuzzer runtime when missing.
#   bash scripts/fuzz.sh --regress          each target over its seed corpus, once
#   bash scripts/fuzz.sh SECONDS [TARGET..] each target (default: all) for SECONDS,
#                                           growing build-fuzz/corpus/<target>
# Targets: csv_scanner csv_source sqlite_source text_detection.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$PWD"
all=(csv_scanner csv_source sqlite_source text_detection)

missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
bash scripts/ensure-deps.sh

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRISOLO_FUZZ=ON \
  -DBRISOLO_TESTS=OFF -DBRISOLO_BENCH=OFF > /dev/null
cmake --build build-fuzz -j "$(nproc)" --target "${all[@]/#/fuzz_}"

# Each run has a temporary folder of its own, which the source target checks.
export ASAN_OPTIONS=detect_leaks=0
if [ "${1:-}" = "--regress" ]; then
  for target in "${all[@]}"; do
    echo "== $target: $(ls fuzz/corpus/$target | wc -l) inputs"
    "build-fuzz/bin/fuzz_$target" -runs=0 "fuzz/corpus/$target"
  done
  exit 0
fi

seconds="${1:-60}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=("${all[@]}")
for target in "${targets[@]}"; do
  corpus="build-fuzz/corpus/$target"
  mkdir -p "$corpus"
  cp -n "fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  echo "== $target for $seconds s"
  "build-fuzz/bin/fuzz_$target" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 \
    -print_final_stats=1 -artifact_prefix="build-fuzz/$target-" "$corpus"
done
