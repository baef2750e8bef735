// A small library of its own copy of the runtime, loaded several times under different names
// to act as several copies of the plug-in in one process.
#include "files/shared_resource.h"

extern "C" __attribute__((visibility("default"))) int probeSharedResourceStatus() {
    return me::sharedResourceStatus();
}
