/*
 * Keeps the callbacks that parameters hang on a frame and carries out the point composite.
 * registerPointCallback stores an entry under its parameter's key, and activeSet thins the map for
 * the render. An entry's apply then obtains its point, maps it from frame fractions to the source
 * texture's coordinates and hands the result to the render passes.
 */
#include "effects/render/slot_registry.h"

#include "effects/render/render_context.h"
#include "effects/render/render_passes.h"
#include "gpu/passes/core/texture_handle.h"
#include "params/point_param.h"

namespace me {
namespace {

PointSpace::Rect spaceRect(const OutputRegion& r) {
    return {r.x, r.y, r.width, r.height};
}

// The reference is the first input frame if it has memory, else the second, whether or not that
// one has any.
PointSpace pointSpaceOf(const RenderContext& render) {
    PointSpace space;
    const ImageBuffer& input = render.frame0.hasMemory() ? render.frame0 : render.frame1;
    const auto& reference = input.geometry.rect;
    space.reference = {reference.x, reference.y, reference.width, reference.height};
    space.frameRect = spaceRect(render.frameRect);
    space.layerRect = spaceRect(render.layerRect);
    return space;
}

} // namespace

bool SlotCallback::apply(CallContext&, RenderContext&, TextureHandle&, TextureHandle&, bool,
                         float) {
    return false;
}

SlotEntry::SlotEntry(const PointParam* param, std::int32_t flags, bool active)
    : SlotCallback(active), fromParameter(true), param(param), flags(flags) {}

SlotEntry::SlotEntry(float x, float y, std::int32_t flags, bool active)
    : SlotCallback(active), fromParameter(false), x(x), y(y), flags(flags) {}

// Turns a fraction of the frame into pixels, then into a fraction of the source. With a frame at x
// 0, 1000 wide, and a source at x 100, 800 wide, px 0.3 gives (300 - 100) / 800 = 0.25. The size
// test guards the divisions.
bool SlotEntry::texturePoint(float px, float py, const RenderContext& render,
                             const OutputRegion& source, bool keepUp, float& u, float& v) const {
    const OutputRegion& frame = render.frameRect;
    if (source.width <= 0 || source.height <= 0 || frame.width <= 0 || frame.height <= 0)
        return false;
    const auto fw = float(frame.width);
    const auto fh = float(frame.height);
    // kLayerRelative counts only together with kConvert. For a frame at 0, 1000 wide, and a layer
    // at 200, 400 wide, px 0.1 becomes (200 + 200 + 100) / 1000 = 0.5; by the default anchor it
    // becomes 0.6.
    if ((flags & kConvert) != 0) {
        if ((flags & kLayerRelative) != 0) {
            const OutputRegion& layer = render.layerRect;
            px = (float(layer.x) + float(layer.width) * 0.5f + fw * px - float(frame.x)) / fw;
            py = (float(layer.y) + float(layer.height) * 0.5f + fh * py - float(frame.y)) / fh;
        } else {
            px += anchorX;
            py += anchorY;
        }
    }
    u = (fw * px + float(frame.x) - float(source.x)) / float(source.width);
    v = (fh * py + float(frame.y) - float(source.y)) / float(source.height);
    // Mirrors the vertical coordinate, so 0.25 becomes 0.75.
    if (!keepUp)
        v = 1.0f - v;
    return true;
}

bool SlotEntry::apply(CallContext& context, RenderContext& render, TextureHandle& source,
                      TextureHandle& destination, bool keepUp, float scale) {
    PointF point{x, y};
    if (fromParameter && param != nullptr) {
        const PointSpace space = pointSpaceOf(render);
        point = param->pointValue(context, &space, PointParam::kAsIs);
    }
    const OutputRegion sourceRect = textureRect(source);
    float u = 0.0f;
    float v = 0.0f;
    // An empty source handle yields a zero rectangle and ends here, before anything is drawn into
    // the destination.
    if (!texturePoint(point.x, point.y, render, sourceRect, keepUp, u, v))
        return false;
    render.passes->composite(render, source, destination, sourceRect, keepUp, scale, u, v);
    return true;
}

void SlotRegistry::set(const ParamKey& key, Holder& holder) {
    callbacks_[key] = std::move(holder);
    holder.reset();
}

// Erases for good: a dropped callback returns only by being registered again. Empty holders go as
// well, but not when the render asks for every callback.
void SlotRegistry::activeSet(const RenderContext& render) {
    if (render.allCallbacks != 0)
        return;
    std::erase_if(callbacks_,
                  [](const auto& item) { return !item.second || !item.second->active; });
}

// The entry keeps the parameter's address, so the parameter must outlive it in the registry.
void registerPointCallback(SlotRegistry& registry, const PointParam& param, std::int32_t flags,
                           bool active) {
    if (param.isInternal())
        return;
    SlotRegistry::Holder holder = std::make_unique<SlotEntry>(&param, flags, active);
    registry.set(param.key(), holder);
}

OutputRegion textureRect(const TextureHandle& texture) {
    return texture.texture() ? texture.texture()->region : OutputRegion{};
}

} // namespace me
