#!/usr/bin/env bash
# Builds the plug-in and the host stand-in, then runs the plug-in through effect-host.
# Without arguments it renders a clip of 24 frames at 1280x720 into out/frames/; arguments go to
# effect-host instead (try --help).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default

# PoCL's CPU device is the OpenCL device here.
export ME_OPENCL_ACCEPT_CPU="${ME_OPENCL_ACCEPT_CPU:-1}"
host=(build/default/standins/host/effect-host --library build/default/src/libmoduleeffect.so)
if [ $# -eq 0 ]; then
    exec "${host[@]}" --size 1280x720 --output out/frames render:24 teardown
fi
exec "${host[@]}" "$@"
