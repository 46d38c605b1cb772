#!/bin/sh
# Builds the URL parser's libFuzzer target with clang and runs it on a corpus seeded from the
# web-platform-tests URL inputs. Usage: bench/fuzz/run-url-fuzz.sh [runs] (default 200000).
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
out=${URL_FUZZ_DIR:-$root/build/fuzz-url}
runs=${1:-200000}
cxx=${CXX_FUZZ:-clang++-14}

mkdir -p "$out/obj" "$out/corpus"
flags="-std=c++20 -g -O1 -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined"
includes="-I$root/src $(pkg-config --cflags icu-uc icu-i18n)"

objects=""
for source in "$root"/src/base/*.cpp "$root"/src/url/*.cpp "$root"/src/url/idna/*.cpp; do
  object="$out/obj/$(basename "$source" .cpp).o"
  $cxx $flags $includes -DURL_INSIDE_LIBRARY=1 -c "$source" -o "$object"
  objects="$objects $object"
done
$cxx -std=c++20 -g -O1 -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  $includes "$root/bench/fuzz/url_parse_fuzzer.cpp" $objects \
  $(pkg-config --libs icu-uc icu-i18n) -o "$out/url_parse_fuzzer"

# One seed per WPT case: "<base>\n<input>", or just the input.
python3 - "$root/tests/wpt" "$out/corpus" <<'PY'
import json, os, sys
wpt, corpus = sys.argv[1], sys.argv[2]
n = 0
for case in json.load(open(os.path.join(wpt, "urltestdata.json"), encoding="utf-8")):
    if not isinstance(case, dict):
        continue
    seed = case["input"] if not case.get("base") else case["base"] + "\n" + case["input"]
    with open(os.path.join(corpus, "wpt-%04d" % n), "wb") as f:
        f.write(seed.encode("utf-8", "surrogatepass"))
    n += 1
for name in ("toascii", "IdnaTestV2"):
    for case in json.load(open(os.path.join(wpt, name + ".json"), encoding="utf-8")):
        if isinstance(case, dict):
            with open(os.path.join(corpus, "%s-%04d" % (name, n)), "wb") as f:
                f.write(("https://" + case["input"] + "/x").encode("utf-8", "surrogatepass"))
            n += 1
PY

cd "$out"
exec ./url_parse_fuzzer -runs="$runs" -max_len=512 corpus
