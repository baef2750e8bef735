#include "gpu/passes/frame/frame_transforms.h"

#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/upload/region_copy_passes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace me {
namespace {

// Host points may be anything: a value that is not a number places at 0.
std::int32_t toPixels(double v) {
    constexpr double kLimit = double(std::numeric_limits<std::int32_t>::max() / 2);
    return std::isnan(v) ? 0 : std::int32_t(std::clamp(std::round(v), -kLimit, kLimit));
}

// The region blend reads its source rectangle in source pixels relative to the region's corner
// that texture row 0 lies at: this rectangle makes that the whole source.
OutputRegion wholeSourceIn(const OutputRegion& region, std::int32_t width, std::int32_t height,
                           bool topDown) {
    const std::int64_t y = topDown ? region.y : std::int64_t(region.y) + region.height - height;
    return {region.x, std::int32_t(y), width, height};
}

} // namespace

void inputTransformPass(PassContext& context, TextureHandle& source, TextureHandle& destination,
                        const OutputRegion& sourceRect, const OutputRegion& targetRect,
                        const OutputRegion& region, bool linear, bool zoom, float amount,
                        bool topDown) {
    const std::shared_ptr<DeviceTexture>& held = source.texture();
    if (!currentErrorContext().isClear() || !held || !context.device)
        return;
    TraceScope scope("FrIT");
    const std::int32_t filter = linear ? 1 : 0;
    const std::int32_t previous = held->filter;
    if (previous != filter)
        source.update(*context.device, filter, held->addressModeX, held->addressModeY);
    regionBlendPass(context, source, destination,
                    wholeSourceIn(region, sourceRect.width, sourceRect.height, topDown), targetRect,
                    region, topDown, zoom, amount, true);
    if (previous != filter)
        source.update(*context.device, previous, held->addressModeX, held->addressModeY);
}

void compositeAtPoint(PassContext& context, TextureHandle& source, TextureHandle& destination,
                      const OutputRegion& sourceRect, bool keepUp, float scale, float u, float v,
                      bool topDown) {
    const DeviceTexture* target = destination.texture().get();
    if (!currentErrorContext().isClear() || !target || !source.texture())
        return;
    TraceScope scope("FrCo");
    if (!(scale > 0.0f) || !std::isfinite(scale))
        scale = 1.0f;
    // The rectangles below are in the destination's texture pixels; handed to the region blend
    // as top-down, its placement takes them as they are.
    const OutputRegion& d = target->region;
    const double offsetX = double(sourceRect.x) - d.x;
    const double offsetY =
        topDown ? double(sourceRect.y) - d.y
                : (double(d.y) + d.height) - (double(sourceRect.y) + sourceRect.height);
    const double rows = keepUp == topDown ? v : 1.0 - double(v);
    const double w = double(sourceRect.width) * scale;
    const double h = double(sourceRect.height) * scale;
    const double cx = offsetX + double(u) * sourceRect.width;
    const double cy = offsetY + rows * sourceRect.height;
    const OutputRegion placed{toPixels(cx - w / 2), toPixels(cy - h / 2), toPixels(w), toPixels(h)};
    const OutputRegion whole{0, 0, d.width, d.height};
    regionBlendPass(context, source, destination, {0, 0, sourceRect.width, sourceRect.height},
                    placed, whole, true, false, 1.0f, true);
}

} // namespace me
