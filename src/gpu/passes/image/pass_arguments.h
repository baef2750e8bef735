#pragma once

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_bindings.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <type_traits>

// How an image pass launches its kernel. A pass fills a block (PassHeader first, then its own
// fields), copies its texture arguments into slots of its own, inputs first and the output
// last, and executes one shader-table entry over its region. The bindings point at the slots,
// so the caller's handles are never re-pointed by a pass.
namespace me {

template <typename Block, std::size_t kInputs, std::size_t kOutputs = 1, std::size_t kBuffers = 0>
class PassArguments {
    static_assert(std::is_trivially_copyable_v<Block> && std::is_standard_layout_v<Block>);
    static_assert(sizeof(Block) >= kPassHeaderBytes && offsetof(Block, header) == 0);
    static_assert(kOutputs <= 1 && kInputs + kOutputs >= 1 && kInputs + kOutputs <= 5);

public:
    static constexpr std::size_t kSlots = kInputs + kOutputs;

    // The block's header is cleared: execution fills it.
    explicit PassArguments(const Block& block = {}) : params(block) {
        params.header = {};
        for (std::size_t i = 0; i < kSlots; ++i)
            textures[i] = {i < kInputs ? TextureBinding::kRead : TextureBinding::kWritten,
                           &slots[i], false};
        for (std::size_t i = 0; i < kBuffers; ++i)
            buffers[i] = {&memory[i], false};
    }
    PassArguments(const PassArguments&) = delete;
    PassArguments& operator=(const PassArguments&) = delete;

    // The texture arguments in slot order: inputs, then the output.
    void setTextures(const std::array<const TextureHandle*, kSlots>& handles) {
        for (std::size_t i = 0; i < kSlots; ++i)
            slots[i].assign(*handles[i]);
    }
    // A view of the caller's memory: the kernel sees the same block at the same offset.
    void setBuffer(std::size_t index, const MemoryRef& source) { memory[index] = source; }

    void execute(PassContext& context, int entry, const OutputRegion& region, float value = 0) {
        context.shaderTable->entry(entry).execute(context, &params, paramSize, textures, buffers,
                                                  region, value);
    }

    Block params;
    std::uint64_t paramSize = sizeof(Block);
    // Declared before the slots, so that the slots are released first, the last one first.
    std::array<TextureBinding, kSlots> textures;
    std::array<BufferBinding, kBuffers> buffers;
    std::array<MemoryRef, kBuffers> memory;
    std::array<TextureHandle, kSlots> slots;
};

// An operation's own texture, named in the handle and the texture alike, so traces of its
// launches tell it apart; true when the handle holds it.
inline bool createIntermediate(PassContext& context, TextureHandle& handle, const char* name,
                               const OutputRegion& region, std::int32_t filter,
                               std::int32_t addressModeX, std::int32_t addressModeY) {
    handle.setName(name);
    return handle.create(context, name, region, filter, addressModeX, addressModeY);
}

// The block of a pass that has no fields of its own.
struct HeaderOnlyBlock {
    PassHeader header;
};

// One launch of an entry over one input into the output, with the block's own fields.
template <typename Block>
void runOneInputPass(PassContext& context, int entry, const Block& block,
                     const TextureHandle& input, const TextureHandle& output,
                     const OutputRegion& region, float value = 0) {
    PassArguments<Block, 1> args(block);
    args.setTextures({&input, &output});
    args.execute(context, entry, region, value);
}

} // namespace me
