#pragma once

// The layer of one render: its size and pixel ratio, the call's downsample factors and where the
// layer sits in the buffers the host hands over.

#include "host/layer/host_rect.h"
#include "host/layer/host_time_types.h"

#include <cstdint>
#include <optional>
#include <utility>

namespace me {

class CallContext;

// The effect's three geometry parameters (width, height, pixel ratio), which stand in for the
// host's source rectangle when it has none and show the host's values when it has one.
class LayerGeometryParams {
public:
    struct Values {
        double width = -1, height = -1, ratio = -1;
    };
    virtual ~LayerGeometryParams() = default;
    virtual std::optional<Values> geometryValues(CallContext& context) = 0;
    // Command-entry calls only.
    virtual void writeGeometry(CallContext& context, float ratio, std::int32_t width,
                               std::int32_t height) = 0;
};

// What a callback render takes from its reference's shared record.
struct LayerReferenceFacts {
    SourceRect size;
    NodeFacts node;
};

struct LayerGeometry {
    bool placed = false;
    float scaleX = 1, scaleY = 1;
    std::int32_t originX = 0, originY = 0;
    std::int32_t width = 0, height = 0;
    std::int32_t extentX = 0, extentY = 0;
    std::int32_t layerWidth = 0, layerHeight = 0;
    HostRect layerRect;
    HostRect frameRect;
    bool wholeFrame = false;
    float pixelRatio = 1;
    std::int32_t bufferOriginX = 0, bufferOriginY = 0;
    SourceRect referenceSize;
    NodeFacts nodeFacts;

    // The call's downsample factors.
    static std::pair<float, float> downsampleFactors(CallContext& context);
    // `reference`: the shared record's facts of a callback render, or null.
    bool prepare(CallContext& context, LayerGeometryParams* params, bool wholeFrame,
                 const LayerReferenceFacts* reference = nullptr);
    bool query(CallContext& context, LayerGeometryParams* params);
    bool queryCallback(CallContext& context);
    bool queryForCall(CallContext& context, LayerGeometryParams* params);
    static void refresh(CallContext& context, LayerGeometryParams& params);
    static void writeParams(CallContext& context, LayerGeometryParams& params,
                            const SourceRect& rect);
    static void readParams(CallContext& context, LayerGeometryParams* params, SourceRect& out);
    // The rectangle of a host GPU frame relative to the buffer origin.
    bool bufferScale(CallContext& context, void* frame, HostRect& out) const;
    // Where a CPU image of the given size sits.
    bool cpuBufferRect(CallContext& context, std::int32_t imageWidth, std::int32_t imageHeight,
                       bool extraLayer, HostRect& out) const;
    void setSize(std::int32_t width, std::int32_t height);

private:
    void placeLayer(std::int32_t w, std::int32_t h);
};

} // namespace me
