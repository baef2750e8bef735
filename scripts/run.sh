#!/usr/bin/env bash
# Builds the plug-in and the host stand-in, then runs the plug-in through effect-host.
# Arguments go to effect-host (try --help); without any it runs its default sequence.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

cmake --preset default >/dev/null
cmake --build --preset default

# PoCL's CPU device is the OpenCL device here.
export ME_OPENCL_ACCEPT_CPU="${ME_OPENCL_ACCEPT_CPU:-1}"
exec build/default/standins/host/effect-host --library build/default/src/libmoduleeffect.so "$@"
