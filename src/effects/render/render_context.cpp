/*
 * Builds input map keys and releases what a render holds, in a fixed order.
 */
#include "effects/render/render_context.h"

#include "host/records/param_key.h"

namespace me {

std::int64_t inputMapKey(const ParamKey& key) {
    // Index 1 with hash 5 gives 0x100000005.
    return std::int64_t(std::uint64_t(std::uint32_t(key.index())) << 32 | key.foldedHash());
}

void HostFramePart::releaseAll() {
    // The list is emptied before any release runs, so a repeated call cannot run one twice.
    auto pending = std::move(releases);
    releases.clear();
    for (auto& release : pending)
        release();
    if (input.nodes)
        input.nodes->releaseAll();
}

void RenderContext::releaseDeviceBlocks() {
    scratch.release();
    probeBuffer.release();
}

void RenderContext::tearDown() {
    // Host handles go first, then the device blocks, and the device reference last.
    hostFrame.releaseAll();
    releaseDeviceBlocks();
    device.reset();
    status.lines.clear();
    status.message.clear();
    usedPrograms.clear();
    inputs.clear();
    timing.name.clear();
}

} // namespace me
