#include "gpu/passes/labels/label_passes.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "messages/draw.h"
#include "runtime/values/vector_math.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <vector>

namespace me {
namespace {

struct Slot {
    TextureHandle* texture;
    std::uint8_t access;
};

// Runs the entry with the pass's own copies of its textures and of the label buffer's view;
// blocks of 32 bytes carry n at +28.
void runLabelPass(PassContext& context, int entry, std::initializer_list<Slot> slots,
                  MemoryRef& labels, const OutputRegion& region, float header,
                  const std::int32_t* n) {
    unsigned char block[32] = {};
    if (n != nullptr)
        std::memcpy(block + 28, n, sizeof *n);
    std::vector<TextureHandle> handles;
    handles.reserve(slots.size());
    std::vector<TextureBinding> textures;
    for (const Slot& slot : slots) {
        handles.emplace_back(*slot.texture);
        textures.push_back({slot.access, &handles.back(), false});
    }
    MemoryRef view(labels);
    const BufferBinding buffers[] = {{&view, false}};
    context.shaderTable->entry(entry).execute(context, block, n != nullptr ? 32 : 28, textures,
                                              buffers, region, header);
}

constexpr std::uint8_t kRead = TextureBinding::kRead;
constexpr std::uint8_t kWritten = TextureBinding::kWritten;

// Word 0 as the signed count the host sequence reads.
std::int32_t readFirstWord(PassContext& context, MemoryRef& labels) {
    std::int32_t word = 0;
    context.copyMemory(MemoryRef::host(&word, sizeof word), labels,
                       CopyRegion().setLength(sizeof word));
    return word;
}

} // namespace

void labelInitPass(PassContext& context, const OutputRegion& region, MemoryRef& labels) {
    runLabelPass(context, 67, {}, labels, region, 0.0f, nullptr);
}

void labelRowPass(PassContext& context, TextureHandle& input, TextureHandle& labelTexture,
                  const OutputRegion& region, float header, std::int32_t n, MemoryRef& labels) {
    runLabelPass(context, 68, {{&input, kRead}, {&labelTexture, kWritten}}, labels, region, header,
                 &n);
}

void labelColumnPass(PassContext& context, TextureHandle& labelTexture, const OutputRegion& region,
                     float header, std::int32_t n, MemoryRef& labels) {
    runLabelPass(context, 69, {{&labelTexture, kRead}}, labels, region, header, &n);
}

void labelSecondListPass(PassContext& context, std::int32_t n, MemoryRef& labels) {
    runLabelPass(context, 70, {}, labels, {0, 0, n, 1}, 0.0f, &n);
}

void labelFirstListPass(PassContext& context, std::int32_t n, MemoryRef& labels) {
    runLabelPass(context, 71, {}, labels, {0, 0, n, 1}, 0.0f, &n);
}

void labelWritePass(PassContext& context, TextureHandle& labelTexture, TextureHandle& output,
                    const OutputRegion& region, std::int32_t n, MemoryRef& labels) {
    runLabelPass(context, 72, {{&labelTexture, kRead}, {&output, kWritten}}, labels, region, 0.0f,
                 &n);
}

std::int32_t labelObjects(PassContext& context, const OutputRegion& region, TextureHandle& input,
                          TextureHandle& output) {
    const std::int32_t w = region.width, h = region.height;
    if (w < 1 || h < 1)
        return 0;
    const std::int64_t pixels = std::int64_t{w} * std::int64_t{h};
    OwnedMemoryRef labels;
    context.allocateMemory(static_cast<std::uint64_t>(pixels) * 4, labels,
                           AllocOptions().forDevice());
    TextureHandle labelTexture;
    labelTexture.create(context, loadStoredMessage(msg::kLabelTexture, 0), region, 0, 2, 2);

    labelInitPass(context, region, labels);
    labelRowPass(context, input, labelTexture, {0, 0, 1, h}, kB, w, labels);
    labelColumnPass(context, labelTexture, {0, 0, w, 1}, 0.0f, h, labels);
    // Runs never outnumber pixels; a count beyond them is not trusted with the list passes.
    const std::int64_t count = std::clamp<std::int64_t>(readFirstWord(context, labels), 0, pixels);
    std::int64_t result = 0;
    if (count > 0 && count < std::int64_t{INT32_MAX}) {
        const std::int32_t items = static_cast<std::int32_t>(count + 1);
        labelFirstListPass(context, items, labels);
        result = std::int64_t{readFirstWord(context, labels)} + 2 - items;
        labelSecondListPass(context, items, labels);
        labelWritePass(context, labelTexture, output, region, items, labels);
    }
    labels.release();
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(result, INT32_MIN, INT32_MAX));
}

} // namespace me
