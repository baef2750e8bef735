/*
 * Draws a whole list of primitives over a texture in a single kernel launch. The list is flattened
 * into cells in a device buffer, a small parameter block carries the values the primitives share,
 * and the kernel reads the given texture and writes a fresh one. That result then replaces the
 * caller's texture or is copied into it. Properties are written before the check for an empty or
 * disabled list, so such a list still reports its values.
 */
#include "gpu/passes/draw/draw_primitive_list.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "messages/draw.h"
#include "runtime/values/property_bag.h"

#include <array>
#include <cstring>

namespace me {
namespace {

constexpr int kTexelCopyEntry = 39;
constexpr std::int32_t kFilterKeepTexture = 1;

// Copies the bytes with memcpy, so the offset need not suit the alignment of T. The argument's
// type decides how many bytes are written, and the caller keeps offset + sizeof(T) within the
// block.
template <class T>
void put(unsigned char* block, std::size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// The result goes into the destination's own texture when the destination keeps its texture
// (filter 1), otherwise the destination takes the result's texture.
void handOver(PassContext& context, TextureHandle& result, TextureHandle& destination,
              const OutputRegion& region) {
    const DeviceTexture* kept = destination.texture().get();
    if (kept == nullptr || kept->filter != kFilterKeepTexture) {
        destination.assign(result);
        return;
    }
    // The two floats fill the last eight of the 36 bytes; everything before offset 28 stays zero.
    unsigned char block[36] = {};
    put(block, 28, kOne / static_cast<float>(region.width));
    put(block, 32, kOne / static_cast<float>(region.height));
    TextureHandle source(result), target(destination);
    const TextureBinding textures[] = {{TextureBinding::kRead, &source, false},
                                       {TextureBinding::kWritten, &target, false}};
    context.shaderTable->entry(kTexelCopyEntry)
        .execute(context, block, sizeof block, textures, {}, region, 0.0f);
}

} // namespace

const std::string& setIntProperty(PropertyBag& bag, const std::string& key, std::int32_t value,
                                  std::uint64_t options) {
    return bag.set(key, std::to_string(value), options);
}

// Kept apart from the 32-bit form so that values above 2147483647 are not narrowed on the way to
// text.
const std::string& setUInt64Property(PropertyBag& bag, const std::string& key, std::uint64_t value,
                                     std::uint64_t options) {
    return bag.set(key, std::to_string(value), options);
}

void drawPrimitiveList(const DrawList& list, PassContext& context, bool writeProperties,
                       TextureHandle& texture, PropertyBag& bag) {
    const auto& primitives = list.primitives();
    if (writeProperties) {
        bag.setBool(loadStoredMessage(msg::kDrawListEnabled, 0), list.enabled(), 4);
        const std::int32_t count = static_cast<std::int32_t>(primitives.size());
        // A list with a shadow reports half of its stored primitives, so 6 are shown as 3. The
        // cell total below is not halved.
        setIntProperty(bag, loadStoredMessage(msg::kDrawListCount, 0),
                       list.shadow() ? count / 2 : count);
        setIntProperty(bag, loadStoredMessage(msg::kDrawListCells, 0), list.totalCells());
        for (const auto& primitive : primitives)
            primitive->writeProperties(bag);
    }
    if (!list.enabled() || primitives.empty())
        return;

    const OutputRegion& region = list.region();
    const DeviceTexture* input = texture.texture().get();
    const std::string name = loadStoredMessage(msg::kDrawListTexture, 0);
    TextureHandle result;
    result.setName(name);
    // The result copies the input's address modes, because it may take the input's place in the
    // caller's handle. Without an input both modes are 0.
    result.create(context, name, region, 0, input ? input->addressModeX : 0,
                  input ? input->addressModeY : 0);

    // Bytes 0 to 27 stay zero. The count at offset 48 is four bytes wide and ends the 52-byte
    // block exactly, so a further field needs a larger kPrimitiveListBlockBytes.
    std::array<unsigned char, kPrimitiveListBlockBytes> block{};
    put(block.data(), 28, list.aspect());
    put(block.data(), 32, list.lineUnit());
    put(block.data(), 36, list.halfLineUnit());
    put(block.data(), 40, list.inverseLineUnit());
    put(block.data(), 44, list.softness());
    put(block.data(), 48, static_cast<std::int32_t>(primitives.size()));

    DrawCells cells;
    // The cells must be complete before the allocation, which takes its byte size from them.
    list.serialise(cells);
    OwnedMemoryRef cellBuffer;
    context.allocateMemory(cells.size() * sizeof(DrawCell), cellBuffer, AllocOptions().forDevice());
    context.copyMemory(cellBuffer, wordsHostView(cells), CopyRegion().setAsync());

    TextureHandle in(texture), out(result);
    const TextureBinding textures[] = {{TextureBinding::kRead, &in, false},
                                       {TextureBinding::kWritten, &out, false}};
    const BufferBinding buffers[] = {{&cellBuffer, false}};
    context.shaderTable->entry(kPrimitiveListEntry)
        .execute(context, block.data(), block.size(), textures, buffers, region, 0.0f);
    // The launch is already issued, so the buffer and the binding handles let go here, before
    // handOver binds or assigns the same two textures again.
    cellBuffer.release();
    in.releaseTexture();
    out.releaseTexture();
    handOver(context, result, texture, region);
}

} // namespace me
