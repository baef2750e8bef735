/*
 * Executes shader-table entries that move pixels between a texture and a linear buffer, or clear a
 * texture region. Unpack and pack differ only in their entry table and in the access declared for
 * the texture; both check the pixel type and then share one helper. The helper fills a parameter
 * block, binds local handles and executes the entry over the region. No function here returns a
 * status, so a caller learns nothing from the call itself.
 */
#include "gpu/passes/transfer/transfer_passes.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"

namespace me {
namespace {

// Handed to execute as raw bytes with its size, so the order and width of the fields are part of
// the contract with the kernel.
struct TransferBlock {
    PassHeader header;
    std::int32_t rowPitchPixels;
};
// 28 bytes of header and 4 of pitch.
static_assert(sizeof(TransferBlock) == 32);

// The pass keeps its own handle and view, so the bindings never point at the caller's.
void transfer(PassContext& context, int entry, TextureHandle& texture, std::uint8_t access,
              const MemoryRef& buffer, std::int32_t rowPitchPixels, const OutputRegion& region) {
    TransferBlock block{};
    block.rowPitchPixels = rowPitchPixels;
    TextureHandle slot;
    MemoryRef view(buffer);
    // The binding holds the address of slot, so the handle may be assigned after the array is
    // built, but it must be assigned before execute.
    const TextureBinding textures[] = {{access, &slot, false}};
    const BufferBinding buffers[] = {{&view, false}};
    slot.assign(texture);
    context.shaderTable->entry(entry).execute(context, &block, sizeof block, textures, buffers,
                                              region, 0.0f);
}

// Guards the index into the three-element entry tables: type 2 selects unpack entry 7 and pack
// entry 10, while -1 or 3 would read outside them.
bool knownPixelType(std::int32_t pixelType) {
    return pixelType >= 0 && pixelType <= 2;
}

} // namespace

void unpackBufferPass(PassContext& context, std::int32_t pixelType, TextureHandle& texture,
                      const OutputRegion& region, std::int32_t rowPitchPixels,
                      const MemoryRef& buffer) {
    if (knownPixelType(pixelType))
        transfer(context, kUnpackEntries[pixelType], texture, TextureBinding::kWritten, buffer,
                 rowPitchPixels, region);
}

void packTexturePass(PassContext& context, TextureHandle& texture, MemoryRef& buffer,
                     std::int32_t pixelType, std::int32_t rowPitchPixels,
                     const OutputRegion& region) {
    if (knownPixelType(pixelType))
        transfer(context, kPackEntries[pixelType], texture, TextureBinding::kRead, buffer,
                 rowPitchPixels, region);
}

void clearPass(PassContext& context, TextureHandle& output, const OutputRegion& region) {
    // The clear has no parameters beyond the header and binds no buffer.
    PassHeader block{};
    TextureHandle slot;
    const TextureBinding textures[] = {{TextureBinding::kWritten, &slot, false}};
    slot.assign(output);
    context.shaderTable->entry(kClearEntry)
        .execute(context, &block, sizeof block, textures, {}, region, 0.0f);
}

} // namespace me
