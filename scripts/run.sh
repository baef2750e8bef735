#!/usr/bin/env bash
# Builds the plug-in and the host stand-in, then renders frames through the plug-in.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default

host=build/default/standins/host/effect-host
if [ ! -x "$host" ]; then
    echo "Built build/default/src/libmoduleeffect.so."
    echo "The host stand-in (effect-host) that runs it is not there yet."
    exit 0
fi
exec "$host" --library build/default/src/libmoduleeffect.so "$@"
