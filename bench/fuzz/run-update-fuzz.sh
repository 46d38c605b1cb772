#!/usr/bin/env bash
# Builds the update service's fuzzers with libFuzzer and the sanitizers, then runs each for a
# fixed number of inputs. Usage: bench/fuzz/run-update-fuzz.sh [runs]   (default 2000000)
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-2000000}"
out="build/fuzz"
mkdir -p "$out"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I src)

clang++-14 "${flags[@]}" bench/fuzz/base64_fuzzer.cpp src/update/base64.cpp -o "$out/base64_fuzzer"
clang++-14 "${flags[@]}" bench/fuzz/installer_name_fuzzer.cpp src/update/installer_name.cpp \
  -o "$out/installer_name_fuzzer"

for fuzzer in base64_fuzzer installer_name_fuzzer; do
  corpus="$out/$fuzzer.corpus"
  mkdir -p "$corpus"
  echo "== $fuzzer: $runs runs"
  "$out/$fuzzer" -runs="$runs" -max_len=4096 -print_final_stats=1 "$corpus"
done
