#pragma once

// Pass tests on the recording back-end: a registered table and a context on a recording
// device, and the fields of a recorded parameter block.

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cstring>
#include <vector>

namespace me::test {

struct RecordedPasses {
    RecordedPasses() {
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
    }

    const ErrorScope errors{PendingError::kDrop};
    RecordingBackend backend;
    ShaderTable table;
    PassContext context;
};

template <class T>
T fieldAt(const std::vector<unsigned char>& block, std::size_t offset) {
    T value{};
    if (offset + sizeof value <= block.size())
        std::memcpy(&value, block.data() + offset, sizeof value);
    return value;
}

} // namespace me::test
