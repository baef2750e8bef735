#!/usr/bin/env bash
# Builds the plug-in and passes every test: the optimised build, the address and
# undefined-behaviour sanitizer build, the concurrency tests under the thread sanitizer, and a
# fixed number of inputs for each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Fails at once on an include that points up the README's layout table.
python3 scripts/check-layers.py

# GUI tests need a display; -noreset keeps the window-manager atoms that the tests intern.
xvfb=(xvfb-run -a -s "-screen 0 1280x1024x24 -noreset")

for preset in default asan tsan; do
    echo "=== $preset"
    cmake --preset "$preset" -DME_WARNINGS_AS_ERRORS=ON >/dev/null
    cmake --build --preset "$preset"
    "${xvfb[@]}" ctest --preset "$preset"
done

# Each reader of outside bytes meets a fixed number of fuzzed inputs, grown from its committed
# seeds in a scratch folder (libFuzzer adds what it finds to the first folder it is given).
echo "=== fuzz"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target me_fuzzers
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for target in document_fuzz:200000 stored_text_fuzz:200000 report_file_fuzz:20000 status_document_fuzz:20000 \
    program_file_fuzz:20000; do
    name=${target%%:*}
    mkdir -p "$scratch/$name"
    "build/fuzz/tests/fuzz/$name" -runs="${target##*:}" -max_len=65536 -timeout=10 \
        -print_final_stats=1 "$scratch/$name" "tests/fuzz/corpus/$name"
done
