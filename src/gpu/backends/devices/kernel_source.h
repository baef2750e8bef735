#pragma once

#include "gpu/backends/programs/shader_descriptor.h"
#include "runtime/text/stored_message.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace me {

// What a program build needs of a kernel's description.
struct KernelSource {
    std::string_view code;  // names the program
    StoredMessage source{}; // the stored program text
    std::string_view entryName;
    std::int32_t launchShape = 0; // 0 over the region, 1 one item per row, 2 one per column
    std::span<const PtxImage> ptxImages{}; // the program's CUDA forms

    static KernelSource of(const ShaderDescriptor& kernel) {
        return {kernel.program->code, kernel.program->source, kernel.entryName,
                static_cast<std::int32_t>(kernel.launchShape), kernel.program->ptxImages};
    }
};

} // namespace me
