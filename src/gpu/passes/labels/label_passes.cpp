/*
 * Runs the label passes, each a launch that shares one buffer of 32-bit words, and drives six of
 * them in sequence to label and count connected components. Each launch goes through runLabelPass,
 * with a block made of a 28-byte header and, where needed, some 32-bit fields. labelObjects owns
 * the buffer for the length of its sequence: init, rows, columns, first list, second list, write.
 * It reads word 0 back twice on the way, once for the number of runs and once for the component
 * count. The remaining passes work on a buffer that the caller supplies.
 */
#include "gpu/passes/labels/label_passes.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/mesh/mesh_constants.h"
#include "messages/draw.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace me {
namespace {

struct Slot {
    TextureHandle* texture;
    std::uint8_t access;
};

// Runs the entry with the pass's own copies of its textures and of the label buffer's view.
void runLabelPass(PassContext& context, int entry, std::initializer_list<Slot> slots,
                  MemoryRef& labels, const OutputRegion& region, float header, void* block,
                  std::uint64_t blockSize) {
    std::vector<TextureHandle> handles;
    // The bindings keep pointers to elements of this vector, so it must not reallocate while it is
    // being filled; without the reserve, a later emplace_back could leave the earlier pointers
    // dangling.
    handles.reserve(slots.size());
    std::vector<TextureBinding> textures;
    for (const Slot& slot : slots) {
        handles.emplace_back(*slot.texture);
        textures.push_back({slot.access, &handles.back(), false});
    }
    MemoryRef view(labels);
    const BufferBinding buffers[] = {{&view, false}};
    context.shaderTable->entry(entry).execute(context, block, blockSize, textures, buffers, region,
                                              header);
}

// A block of the header and the given 32-bit fields from +28.
template <std::size_t N>
struct LabelBlock {
    // The member initialiser zeroes all the bytes before this body runs, so the header part stays
    // zero and only the fields are filled in. One field makes a block of 32 bytes, ten make 68.
    explicit LabelBlock(const std::array<std::uint32_t, N>& fields) {
        std::memcpy(bytes + 28, fields.data(), 4 * N);
    }
    unsigned char bytes[28 + 4 * N] = {};
};

// Fields are laid out in argument order. bit_cast keeps the bits, so an integer is stored as an
// integer and a float as a float, and an argument that is not 32 bits wide does not compile.
template <class... T>
LabelBlock<sizeof...(T)> blockOf(T... fields) {
    return LabelBlock<sizeof...(T)>({std::bit_cast<std::uint32_t>(fields)...});
}

void runWithN(PassContext& context, int entry, std::initializer_list<Slot> slots, MemoryRef& labels,
              const OutputRegion& region, float header, std::int32_t n) {
    auto block = blockOf(n);
    runLabelPass(context, entry, slots, labels, region, header, block.bytes, sizeof block.bytes);
}

constexpr std::uint8_t kRead = TextureBinding::kRead;
constexpr std::uint8_t kWritten = TextureBinding::kWritten;

// Word 0 as the signed count the host sequence reads.
std::int32_t readFirstWord(PassContext& context, MemoryRef& labels) {
    // Stays 0 if the copy delivers nothing, which the first read in labelObjects takes as no runs.
    std::int32_t word = 0;
    context.copyMemory(MemoryRef::host(&word, sizeof word), labels,
                       CopyRegion().setLength(sizeof word));
    return word;
}

} // namespace

// Takes no textures and no fields: the launch covers the whole region with just the label buffer
// and a zeroed header.
void labelInitPass(PassContext& context, const OutputRegion& region, MemoryRef& labels) {
    unsigned char block[28] = {};
    runLabelPass(context, 67, {}, labels, region, 0.0f, block, sizeof block);
}

void labelRowPass(PassContext& context, TextureHandle& input, TextureHandle& labelTexture,
                  const OutputRegion& region, float header, std::int32_t n, MemoryRef& labels) {
    runWithN(context, 68, {{&input, kRead}, {&labelTexture, kWritten}}, labels, region, header, n);
}

void labelColumnPass(PassContext& context, TextureHandle& labelTexture, const OutputRegion& region,
                     float header, std::int32_t n, MemoryRef& labels) {
    runWithN(context, 69, {{&labelTexture, kRead}}, labels, region, header, n);
}

// n is used twice, as the width of the one-row launch and as the field in the block, so the two
// cannot disagree.
void labelSecondListPass(PassContext& context, std::int32_t n, MemoryRef& labels) {
    runWithN(context, 70, {}, labels, {0, 0, n, 1}, 0.0f, n);
}

void labelFirstListPass(PassContext& context, std::int32_t n, MemoryRef& labels) {
    runWithN(context, 71, {}, labels, {0, 0, n, 1}, 0.0f, n);
}

void labelWritePass(PassContext& context, TextureHandle& labelTexture, TextureHandle& output,
                    const OutputRegion& region, std::int32_t n, MemoryRef& labels) {
    runWithN(context, 72, {{&labelTexture, kRead}, {&output, kWritten}}, labels, region, 0.0f, n);
}

std::int32_t labelObjects(PassContext& context, const OutputRegion& region, TextureHandle& input,
                          TextureHandle& output) {
    const std::int32_t w = region.width, h = region.height;
    if (w < 1 || h < 1)
        return 0;
    // Counted in 64 bits, since a 50000 x 50000 region has 2,500,000,000 pixels, more than a
    // 32-bit integer holds.
    const std::int64_t pixels = std::int64_t{w} * std::int64_t{h};
    OwnedMemoryRef labels;
    context.allocateMemory(static_cast<std::uint64_t>(pixels) * 4, labels,
                           AllocOptions().forDevice());
    TextureHandle labelTexture;
    labelTexture.create(context, loadStoredMessage(msg::kLabelTexture, 0), region, 0, 2, 2);

    labelInitPass(context, region, labels);
    // One launch item per row, each told the row length w; the column pass swaps the two. For 640
    // x 480 that is 480 items with n = 640, then 640 items with n = 480. The rows come first
    // because they write the labelTexture that the column pass reads.
    labelRowPass(context, input, labelTexture, {0, 0, 1, h}, kB, w, labels);
    labelColumnPass(context, labelTexture, {0, 0, w, 1}, 0.0f, h, labels);
    // Runs never outnumber pixels; a count beyond them is not trusted with the list passes.
    const std::int64_t count = std::clamp<std::int64_t>(readFirstWord(context, labels), 0, pixels);
    std::int64_t result = 0;
    // Staying under INT32_MAX lets count + 1 fit the 32-bit n of the list passes.
    if (count > 0 && count < std::int64_t{INT32_MAX}) {
        const std::int32_t items = static_cast<std::int32_t>(count + 1);
        labelFirstListPass(context, items, labels);
        // Word 0 is read as the first list pass left it, before the second one is given the
        // buffer. With 5 runs items is 6, so a word of 7 gives 7 + 2 - 6 = 3 components. The sum
        // is 64-bit and is clamped on return.
        result = std::int64_t{readFirstWord(context, labels)} + 2 - items;
        labelSecondListPass(context, items, labels);
        labelWritePass(context, labelTexture, output, region, items, labels);
    }
    labels.release();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(result, INT32_MIN, INT32_MAX));
}

void labelSpanPass(PassContext& context, const OutputRegion& size, std::int32_t n,
                   MemoryRef& labels) {
    // The size goes along as fields at +32 and +36 and is not the launch region, which is n x 1.
    auto block = blockOf(n, size.width, size.height);
    runLabelPass(context, 73, {}, labels, {0, 0, n, 1}, 0.0f, block.bytes, sizeof block.bytes);
}

void labelFromTexturePass(PassContext& context, TextureHandle& source, const OutputRegion& region,
                          MemoryRef& labels) {
    unsigned char block[28] = {};
    runLabelPass(context, 74, {{&source, kRead}}, labels, region, 0.0f, block, sizeof block);
}

void labelLinePass(PassContext& context, const OutputRegion& region, float aspectFactor,
                   float header, std::int32_t n, std::int32_t p, Vec2f point, float angle,
                   std::int32_t q, MemoryRef& labels) {
    const float w = static_cast<float>(region.width), h = static_cast<float>(region.height);
    const float a = w / h * aspectFactor;
    // The product is formed in double and narrowed once, ahead of the float sine and cosine.
    const float theta = static_cast<float>(double{angle} * kPulseRate / kAngleDivisor);
    const float c = std::cos(theta), s = std::sin(theta);
    // The largest factor at which an a x 1 rectangle turned by theta still fits inside the upright
    // one: the first term limits its height, the second its width. At 90 degrees with a = 2 the
    // terms are kOne / 2 and 2, so the height decides.
    const float m =
        std::min(kOne / (std::fabs(s) * a + std::fabs(c)), a / (std::fabs(c) * a + std::fabs(s)));
    // p and q become floats before their bits are stored, while n stays an integer. The point goes
    // from normalised to pixels: (0.5, 0.25) in 1920 x 1080 becomes (960, 270).
    auto block = blockOf(n, static_cast<float>(p), static_cast<float>(q), a, m * a, m, w * point.x,
                         h * point.y, -s, -c);
    runLabelPass(context, 75, {}, labels, region, header, block.bytes, sizeof block.bytes);
}

void labelMaskPass(PassContext& context, TextureHandle& inputA, TextureHandle& inputB,
                   TextureHandle& output, const OutputRegion& region, float t, float v, bool invert,
                   MemoryRef& labels) {
    // Inversion affects the second field alone; the header value passed below is still t itself.
    auto block = blockOf(v, invert ? kOne - t : t);
    runLabelPass(context, 76, {{&inputA, kRead}, {&inputB, kRead}, {&output, kWritten}}, labels,
                 region, t, block.bytes, sizeof block.bytes);
}

} // namespace me
