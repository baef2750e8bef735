#!/usr/bin/env bash
# Builds the plug-in and passes every test: the optimised build, the address and
# undefined-behaviour sanitizer build, and the concurrency tests under the thread sanitizer.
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
