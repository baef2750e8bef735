#pragma once

#include "gpu/backends/devices/kernel_source.h"
#include "texture_floor.h"

namespace me {

// A kernel of the blur benchmark's floor program.
inline KernelSource benchFloorKernel(const char* entry) {
    return {"blur_floor", bench::kTextureFloorCl, entry, 0};
}

} // namespace me
