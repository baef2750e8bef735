/*
 * Collects images while a render is set up and later makes each one a device texture. The add
 * functions only record pointers and settings; the device work happens in run, which takes the
 * items in order. Each target is created first, then either cleared, if the image has no pixels,
 * or filled from a staging texture by the region copy pass. Images and targets are held by
 * address, so they must stay alive and in place from the add call until run.
 */
#include "gpu/passes/upload/texture_upload_queue.h"

#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/transfer/image_texture_transfer.h"
#include "gpu/passes/transfer/transfer_passes.h"
#include "gpu/passes/upload/region_copy_passes.h"
#include "host/call_context.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/values/vector_math.h"

#include <utility>

namespace me {
namespace {

// Static because the item keeps a pointer to the image until the queue runs; a temporary would be
// gone by then.
const ImageBuffer& missingLayer() {
    static const ImageBuffer empty(ImageBuffer::kMissingLayer);
    return empty;
}

OutputRegion regionOf(const IntRect& r) {
    return {r.x, r.y, r.width, r.height};
}

OutputRegion targetRegion(const PassContext& context, const UploadItem& item) {
    switch (item.regionMode) {
    case UploadItem::kOutputRegion:
        return context.outputRect;
    case UploadItem::kImageRegion: {
        OutputRegion r = regionOf(item.image->geometry.rect);
        // An image of 0 by 0 gives a 1 by 1 region at its own origin, so its target still has a
        // size that can be created and cleared.
        r.width = r.width == 0 ? 1 : r.width;
        r.height = r.height == 0 ? 1 : r.height;
        return r;
    }
    default:
        return {};
    }
}

} // namespace

// scaleEnabled is judged on the scale as passed in, before kShift is replaced by the version's
// factor. That factor is read from the call here, so the parameter version must be set before the
// item is added.
UploadItem::UploadItem(const CallContext& call, const ImageBuffer& image, std::string name,
                       float scale, std::int32_t filter, std::int32_t addressModeX,
                       std::int32_t addressModeY, std::int32_t regionMode, TextureHandle& target)
    : image(&image), name(std::move(name)), scaleEnabled(scale != kOne),
      scale(scale == kShift ? versionDependentFactor(call.paramVersion()) : scale), filter(filter),
      addressModeX(addressModeX), addressModeY(addressModeY), regionMode(regionMode),
      target(&target) {}

void TextureUploadQueue::addFrameImage(const CallContext& call, PassContext& context, float scale,
                                       std::int32_t filter, std::int32_t addressModeX,
                                       std::int32_t addressModeY, TextureHandle& target) {
    items_.emplace_back(call, context.frame0, kFrameName0, scale, filter, addressModeX,
                        addressModeY, UploadItem::kOutputRegion, target);
}

void TextureUploadQueue::addFramePair(const CallContext& call, PassContext& context, float scale,
                                      std::int32_t filter, std::int32_t addressModeX,
                                      std::int32_t addressModeY, TextureHandle& target0,
                                      TextureHandle& target1) {
    // Queued first, so target0 is uploaded before target1, and an error in the first upload keeps
    // the second from starting.
    addFrameImage(call, context, scale, filter, addressModeX, addressModeY, target0);
    items_.emplace_back(call, context.frame1, kFrameName1, scale, filter, addressModeX,
                        addressModeY, UploadItem::kOutputRegion, target1);
}

void TextureUploadQueue::addLayerImage(const CallContext& call, PassContext& context,
                                       std::uint64_t key, std::string name, float scale,
                                       std::int32_t filter, std::int32_t addressModeX,
                                       std::int32_t addressModeY, TextureHandle& target,
                                       std::int32_t regionMode) {
    // The map's keys are signed: a key with its top bit set is looked up as the negative number of
    // the same bits, so the largest 64-bit key finds -1.
    const auto found = context.inputs.find(static_cast<std::int64_t>(key));
    const ImageBuffer& image = found != context.inputs.end() ? found->second : missingLayer();
    items_.emplace_back(call, image, std::move(name), scale, filter, addressModeX, addressModeY,
                        regionMode, target);
}

void TextureUploadQueue::run(PassContext& context) {
    TraceScope scope("TCCT");
    // Declared outside the loop so that later host images can reuse the allocation of an earlier
    // one.
    OwnedMemoryRef scratch;
    for (const UploadItem& item : items_) {
        // Tested before each item: an error raised by one upload stops those after it, and one
        // already pending on entry stops them all.
        if (!currentErrorContext().isClear())
            break;
        upload(context, item, scratch);
    }
    items_.clear();
    // Set after an early stop too, so done says that run has finished, not that each texture was
    // filled.
    done_ = true;
}

void TextureUploadQueue::upload(PassContext& context, const UploadItem& item,
                                OwnedMemoryRef& scratch) {
    const ImageBuffer& image = *item.image;
    const OutputRegion region = targetRegion(context, item);
    // An image without pixels has nothing to stage: a texture of its size cannot be made.
    const bool missing = image.isMissing() || image.geometry.rect.isEmpty();
    TextureHandle& target = *item.target;
    // Creation stands before the missing test so that it is attempted for missing images as well.
    // With the operands swapped, the test would short-circuit and such a target would be left
    // without its texture.
    if (!target.create(context, item.name, region, item.filter, item.addressModeX,
                       item.addressModeY) ||
        missing) {
        // A failed creation can arrive here with no texture in the handle, and then there is
        // nothing to clear.
        if (target.texture())
            clearPass(context, target, region);
        return;
    }
    const OutputRegion imageRect = regionOf(image.geometry.rect);
    TextureHandle staging;
    // The item "frameImage" is staged as "s.frameImage", which keeps the name apart from the
    // target's.
    staging.setName(kStagingPrefix + item.name);
    (void)staging.create(context, staging.name(), imageRect, 0, item.addressModeX,
                         item.addressModeY);
    writeTexture(image, context, staging, scratch);
    // A marked image keeps texel off even when its filter is 1.
    const bool texel = !image.isMarked() && item.filter == 1;
    // The row order of the image decides from which edge its place in the region is counted. The
    // final true is last: an image 100 wide at the left of a region 300 wide leaves the other 200
    // columns transparent.
    regionCopyPass(context, staging, target, imageRect, region, texel, image.geometry.bottomUp == 0,
                   item.scaleEnabled, item.scale, true);
}

} // namespace me
