#!/usr/bin/env bash
# Builds the URL pattern fuzzer with clang's libFuzzer and sanitizers, seeds a corpus from the
# web-platform-tests patterns and inputs, and runs a set number of runs.
#   bench/fuzz/run-urlpattern-fuzz.sh [runs]   (default 200000)
# Crashes are written to build/fuzz/urlpattern/ as crash-* files.
set -euo pipefail
cd "$(dirname "$0")/../.."
runs="${1:-200000}"
out=build/fuzz/urlpattern
mkdir -p "$out/corpus"

# One command for the library's sources and the fuzzer, so the library's define (which lets its
# sources include its internal headers) applies to both; the fuzzer includes public ones only.
# shellcheck disable=SC2046
clang++-14 -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -DURL_INSIDE_LIBRARY=1 \
  -Isrc src/base/*.cpp src/url/*.cpp src/url/idna/*.cpp src/url/pattern/*.cpp bench/fuzz/urlpattern_fuzzer.cpp \
  $(pkg-config --cflags --libs icu-uc icu-i18n) -o "$out/urlpattern_fuzzer"

python3 - "$out/corpus" tests/wpt/urlpatterntestdata.json <<'PY'
import hashlib, json, os, sys
corpus, data = sys.argv[1], sys.argv[2]
with open(data, encoding="utf-8", errors="surrogatepass") as f:
    cases = json.load(f)
def strings(value):
    if isinstance(value, str):
        yield value
    elif isinstance(value, dict):
        for v in value.values():
            if isinstance(v, str):
                yield v
for case in cases:
    if not isinstance(case, dict):
        continue
    patterns = list(strings(case["pattern"][0])) if case["pattern"] else [""]
    inputs = [s for i in case.get("inputs", [])[:1] for s in strings(i)] or [""]
    flags = 2 if case["pattern"] and isinstance(case["pattern"][0], dict) else 0
    for p in patterns:
        for u in inputs:
            blob = bytes([flags]) + (p + "\n" + u).encode("utf-8", "replace")
            name = hashlib.sha1(blob).hexdigest()
            with open(os.path.join(corpus, name), "wb") as out:
                out.write(blob)
PY

cd "$out"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ./urlpattern_fuzzer -runs="$runs" -max_len=4096 -timeout=20 -rss_limit_mb=4096 corpus
