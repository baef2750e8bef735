#pragma once

#include "gpu/backends/devices/output_region.h"
#include "host/records/param_key.h"

#include <cstdint>
#include <map>
#include <memory>

namespace me {

class CallContext;
class PointParam;
class TextureHandle;
struct RenderContext;

// Work that a parameter hangs on the frame; the pre-process stage runs the active ones in key
// order, each drawing from the current image into the next.
class SlotCallback {
public:
    explicit SlotCallback(bool active) : active(active) {}
    virtual ~SlotCallback() = default;
    SlotCallback(const SlotCallback&) = delete;
    SlotCallback& operator=(const SlotCallback&) = delete;

    // True when it drew into the destination, which then holds the frame's image.
    virtual bool apply(CallContext& context, RenderContext& render, TextureHandle& source,
                       TextureHandle& destination, bool keepUp, float scale);

    // Runs even when the render does not ask for every callback.
    bool active;
};

// Composites the source over the destination at a point: a point parameter's value for the
// call, or a fixed point.
class SlotEntry final : public SlotCallback {
public:
    enum Flags : std::int32_t {
        kConvert = 1,       // the point is moved before it becomes a texture point
        kLayerRelative = 2, // ... relative to the layer's centre instead of by the anchor
    };

    SlotEntry(const PointParam* param, std::int32_t flags, bool active);
    SlotEntry(float x, float y, std::int32_t flags, bool active);

    bool apply(CallContext& context, RenderContext& render, TextureHandle& source,
               TextureHandle& destination, bool keepUp, float scale) override;

    // The point in the source texture's coordinates (0 to 1); false when the source has no
    // area or the frame no size, so no texture point exists.
    bool texturePoint(float px, float py, const RenderContext& render, const OutputRegion& source,
                      bool keepUp, float& u, float& v) const;

    bool fromParameter;
    float x = 0.0f;
    float y = 0.0f;
    const PointParam* param = nullptr;
    std::int32_t flags;
    float anchorX = 0.5f;
    float anchorY = 0.5f;
};

// The frame's callbacks under the keys of the parameters that registered them.
class SlotRegistry {
public:
    using Holder = std::unique_ptr<SlotCallback>;
    using Map = std::map<ParamKey, Holder>;

    // A key registered again replaces its callback; the caller's holder is left empty.
    void set(const ParamKey& key, Holder& holder);
    // Keeps the callbacks that run in this render: all when the render asks for every one,
    // else the active ones.
    void activeSet(const RenderContext& render);

    bool empty() const { return callbacks_.empty(); }
    std::size_t size() const { return callbacks_.size(); }
    const Map& callbacks() const { return callbacks_; }
    void clear() { callbacks_.clear(); }

private:
    Map callbacks_;
};

// Hangs a point parameter's composite on the frame under the parameter's key; an internal
// parameter hangs nothing.
void registerPointCallback(SlotRegistry& registry, const PointParam& param, std::int32_t flags,
                           bool active);

// The texture's rectangle; all zero when the handle holds none.
OutputRegion textureRect(const TextureHandle& texture);

} // namespace me
