/*
 * Launches the mesh item kernels, shader table entries 58 to 64, over an array of 128-byte
 * triangle items in device memory. uploadItems puts a mesh's built items there; a meshItemPass
 * function then names its entry and lists its textures, and runMeshItems does the common work.
 * That work checks the item count against the size of the memory view, packs the scalars into a
 * MeshItemParams block and executes the entry. The count is passed apart from the mesh, so the
 * caller must give the one that belongs to the uploaded items.
 */
#include "gpu/passes/mesh/mesh_item_passes.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/mesh/mesh_buffer.h"
#include "gpu/passes/mesh/mesh_errors.h"
#include "messages/mesh.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace me {
namespace {

// Writes as many bytes as T has, so the argument's type decides the width of the field; memcpy
// lets the offset be unaligned for T.
template <class T>
void put(unsigned char* block, std::size_t offset, T value) {
    std::memcpy(block + offset, &value, sizeof value);
}

// One texture of a pass with its access. The order of the list becomes the order of the bindings.
struct Slot {
    TextureHandle* texture;
    std::uint8_t access;
};

void runMeshItems(PassContext& context, int entry, std::initializer_list<Slot> slots,
                  const MemoryRef& items, const OutputRegion& region, std::int32_t itemCount,
                  std::int32_t p1, float p2, float p3, float p4, float p5) {
    // A trailing part of an item does not count: 300 bytes give room for 2 items.
    const std::uint64_t room = items.size() / mesh::kItemBytes;
    // The sign is tested first, so the cast to unsigned only sees counts of 0 or more. A count of
    // 0 passes, and the entry still runs.
    if (itemCount < 0 || static_cast<std::uint64_t>(itemCount) > room) {
        TraceScope scope("XGMD");
        currentErrorContext().report(code::kMeshColumnOutside, kNoDetail, module::kGpuPasses,
                                     SourceLine::here(), scope,
                                     ErrorText().setDetail(LocalizedText(msg::kMeshBadItemCount)
                                                               .argInt32('v', itemCount)
                                                               .argUInt64('r', room)
                                                               .text()));
        return;
    }
    MeshItemParams params;
    params.set(itemCount, p1, p2, p3, p4, p5);
    // The pass's own copies of the caller's handles and memory view.
    std::vector<TextureHandle> handles;
    // The bindings keep pointers to elements of this vector, so it must not reallocate while the
    // loop fills it.
    handles.reserve(slots.size());
    std::vector<TextureBinding> textures;
    textures.reserve(slots.size());
    for (const Slot& slot : slots) {
        handles.emplace_back(*slot.texture);
        textures.push_back({slot.access, &handles.back(), false});
    }
    // The binding below holds the address of this copy, so it must live until execute returns.
    MemoryRef view(items);
    const BufferBinding buffers[] = {{&view, false}};
    context.shaderTable->entry(entry).execute(context, params.block.data(), params.block.size(),
                                              textures, buffers, region, 0.0f);
}

constexpr std::uint8_t kRead = TextureBinding::kRead;
constexpr std::uint8_t kWritten = TextureBinding::kWritten;

} // namespace

// Fills seven four-byte fields from +28 to the block's end at +56 and leaves the first 28 bytes as
// they are, zero in a fresh block.
void MeshItemParams::set(std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                         float p5) {
    put(block.data(), 28, itemCount);
    put(block.data(), 32, p1);
    // Word offset of the last item: 3 items give (3 - 1) * 32 = 64, and 0 items give -32. The
    // product is formed in 64 bits, and the cast back keeps the write to four bytes, since eight
    // would run into p2 at +40.
    put(block.data(), 36,
        static_cast<std::int32_t>((static_cast<std::int64_t>(itemCount) - 1) * mesh::kItemWords));
    put(block.data(), 40, p2);
    // p4 comes before p3 in the block, unlike in the argument list.
    put(block.data(), 44, p4);
    put(block.data(), 48, p3);
    put(block.data(), 52, p5);
}

void uploadItems(PassContext& context, const MeshBuffer& mesh, const MemoryRef& destination) {
    // Widened before the multiply, so a large count does not overflow 32 bits; 3 items make 384
    // bytes.
    const std::uint64_t bytes = static_cast<std::uint64_t>(mesh.itemCount()) * mesh::kItemBytes;
    if (bytes == 0)
        return;
    context.copyMemory(destination, MemoryRef::host(const_cast<std::byte*>(mesh.items()), bytes),
                       CopyRegion().setLength(bytes));
}

void meshItemPass58(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5) {
    runMeshItems(context, 58, {{&first, kRead}, {&second, kRead}, {&output, kWritten}}, items,
                 region, itemCount, p1, p2, p3, p4, p5);
}

void meshItemPass59(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5) {
    runMeshItems(context, 59, {{&first, kRead}, {&second, kRead}, {&output, kWritten}}, items,
                 region, itemCount, p1, p2, p3, p4, p5);
}

void meshItemPass60(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5) {
    runMeshItems(context, 60, {{&first, kRead}, {&second, kRead}, {&output, kWritten}}, items,
                 region, itemCount, p1, p2, p3, p4, p5);
}

// The output is the only texture bound here.
void meshItemPass61(PassContext& context, TextureHandle& output, const MemoryRef& items,
                    const OutputRegion& region, std::int32_t itemCount, std::int32_t p1, float p2,
                    float p3, float p4, float p5) {
    runMeshItems(context, 61, {{&output, kWritten}}, items, region, itemCount, p1, p2, p3, p4, p5);
}

void meshItemPass62(PassContext& context, TextureHandle& output, const MemoryRef& items,
                    const OutputRegion& region, std::int32_t itemCount, std::int32_t p1, float p2,
                    float p3, float p4, float p5) {
    runMeshItems(context, 62, {{&output, kWritten}}, items, region, itemCount, p1, p2, p3, p4, p5);
}

void meshItemPass63(PassContext& context, TextureHandle& first, TextureHandle& second,
                    TextureHandle& output, const MemoryRef& items, const OutputRegion& region,
                    std::int32_t itemCount, std::int32_t p1, float p2, float p3, float p4,
                    float p5) {
    runMeshItems(context, 63, {{&first, kRead}, {&second, kRead}, {&output, kWritten}}, items,
                 region, itemCount, p1, p2, p3, p4, p5);
}

// A single input, bound ahead of the output.
void meshItemPass64(PassContext& context, TextureHandle& input, TextureHandle& output,
                    const MemoryRef& items, const OutputRegion& region, std::int32_t itemCount,
                    std::int32_t p1, float p2, float p3, float p4, float p5) {
    runMeshItems(context, 64, {{&input, kRead}, {&output, kWritten}}, items, region, itemCount, p1,
                 p2, p3, p4, p5);
}

} // namespace me
