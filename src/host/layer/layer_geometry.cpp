/*
 * Works out the size of a render's layer at the call's downsample factors and where the layer and
 * its buffers sit. prepare sets the factors first, since placeLayer multiplies by them, then takes
 * the size from the host's source rectangle or the geometry parameters for a command-entry call,
 * and from the reference's record for a callback. Both paths end in placeLayer, which fills the
 * rectangles that later steps centre against. bufferScale and cpuBufferRect then turn the stored
 * origins into positions for a GPU frame or a CPU image.
 */
#include "host/layer/layer_geometry.h"

#include "host/call_context.h"
#include "host/layer/host_constants.h"
#include "host/layer/host_time_access.h"
#include "runtime/errors/error_codes.h"
#include "runtime/trace/trace_scope.h"

#include <cmath>

namespace me {
namespace {

constexpr SourceLine kGeometryParamsLine{343};
constexpr SourceLine kFrameBoundsLine{173};
constexpr SourceLine kFrameOriginLine{174};

using host::roundToInt;

bool usableFactor(float factor) {
    return std::isfinite(factor) && factor > 0;
}

// A product truncated toward zero, saturated like the rounded ones.
std::int32_t truncated(double value) {
    return std::isnan(value) ? 0 : roundToInt(std::trunc(value));
}

} // namespace

std::pair<float, float> LayerGeometry::downsampleFactors(CallContext& context) {
    if (context.fromCommandEntry()) {
        const void* in = context.inData();
        if (!in)
            return {0.0f, 0.0f};
        // A numerator of 1 over a denominator of 2 gives 0.5. A zero denominator gives infinity or
        // NaN, which prepare turns down.
        return {float(double(abi::load<std::int32_t>(in, abi::input::kDownsampleNumX)) /
                      double(abi::load<std::uint32_t>(in, abi::input::kDownsampleDenX))),
                float(double(abi::load<std::int32_t>(in, abi::input::kDownsampleNumY)) /
                      double(abi::load<std::uint32_t>(in, abi::input::kDownsampleDenY)))};
    }
    const void* request = context.request();
    if (!request)
        return {0.0f, 0.0f};
    // The request holds the inverse of the factor: a scale of 2 gives 0.5.
    return {1.0f / abi::load<float>(request, abi::render_request::kScaleX),
            1.0f / abi::load<float>(request, abi::render_request::kScaleY)};
}

void LayerGeometry::placeLayer(std::int32_t w, std::int32_t h) {
    layerWidth = w;
    layerHeight = h;
    // 1920 by 1080 at factors of 0.5 gives a 960 by 540 rectangle, while layerWidth and
    // layerHeight keep the full size.
    layerRect = {0, 0, roundToInt(double(w) * scaleX), roundToInt(double(h) * scaleY)};
    frameRect = layerRect;
}

bool LayerGeometry::prepare(CallContext& context, LayerGeometryParams* params, bool whole,
                            const LayerReferenceFacts* reference) {
    wholeFrame = whole;
    std::tie(scaleX, scaleY) = downsampleFactors(context);
    // A zero denominator or request scale gives no usable factor, and no size can follow.
    if (!usableFactor(scaleX) || !usableFactor(scaleY))
        return false;
    const bool command = context.fromCommandEntry();
    if (!command) {
        if (!reference)
            return false;
        referenceSize = reference->size;
        nodeFacts = reference->node;
        // A whole-frame render never uses the node's size, so it goes ahead without valid node
        // facts.
        if (!referenceSize.valid || (!wholeFrame && !nodeFacts.valid))
            return false;
    }
    if (!(command ? query(context, params) : queryCallback(context)))
        return false;
    if (command) {
        const void* in = context.inData();
        width = roundToInt(abi::load<std::int32_t>(in, abi::input::kLayerWidth) * double(scaleX));
        height = roundToInt(abi::load<std::int32_t>(in, abi::input::kLayerHeight) * double(scaleY));
        // Widening to 64 bits keeps the subtraction from overflowing. A layer 960 wide gives an
        // origin of 30 for a width of 900 and -20 for a width of 1000.
        originX = std::int32_t((std::int64_t(layerRect.width) - width) / 2);
        originY = std::int32_t((std::int64_t(layerRect.height) - height) / 2);
    } else if (wholeFrame) {
        originX = originY = 0;
        width = layerRect.width;
        height = layerRect.height;
    } else {
        const double c = host::kCentreFactor;
        originX =
            roundToInt(((double(layerWidth) - nodeFacts.width) * c + extentX) * double(scaleX));
        originY =
            roundToInt(((double(layerHeight) - nodeFacts.height) * c + extentY) * double(scaleY));
        width = roundToInt(double(scaleX) * nodeFacts.width);
        height = roundToInt(double(scaleY) * nodeFacts.height);
    }
    return true;
}

bool LayerGeometry::query(CallContext& context, LayerGeometryParams* params) {
    TraceScope scope("ABcQ");
    SourceRect rect;
    const std::int32_t state = querySourceRect(context, rect);
    if (state == 1) {
        readParams(context, params, rect);
        if (!rect.valid)
            currentErrorContext().report(code::kGeometry, kNoDetail, module::kHostServices,
                                         kGeometryParamsLine, scope);
    } else if (state == 2 && params && context.paramTable().rereadMode()) {
        writeParams(context, *params, rect);
    }
    placed = state != 0 && rect.valid;
    if (!placed) {
        // Failure leaves a one-by-one layer, so no size from an earlier call lingers.
        pixelRatio = 1;
        placeLayer(1, 1);
        return false;
    }
    pixelRatio = rect.ratio;
    // A command render keeps the plain width; any other kind stretches it by the pixel ratio, so
    // 720 at 1.5 becomes 1080. pixelRatio holds the rectangle's ratio in both cases.
    const double ratio = context.kind() == CallContext::kCommandRender ? 1.0 : rect.ratio;
    placeLayer(truncated(rect.width * ratio), rect.height);
    return true;
}

bool LayerGeometry::queryCallback(CallContext& context) {
    const bool ratioMode = !wholeFrame && nodeFacts.nodeKindFlag == 0;
    std::int32_t w = referenceSize.width;
    if (ratioMode) {
        pixelRatio = referenceSize.ratio;
        w = truncated(double(referenceSize.width) * referenceSize.ratio);
    }
    extentX = extentY = 0;
    placeLayer(w, referenceSize.height);
    const double k = host::kCentreFactor;
    const double scaledWidth = double(scaleX) * referenceSize.width;
    if (ratioMode) {
        // placeLayer used the stretched width, so the frame is narrowed to the unstretched one and
        // shifted. With width 720, ratio 1.5 and factor 1, the layer is 1080 wide, the frame 720,
        // and the shift 360 times the centre factor.
        frameRect.width = roundToInt(scaledWidth);
        frameRect.x += roundToInt((double(layerRect.width) - frameRect.width) * k);
        bufferOriginX += truncated((double(w) - referenceSize.width) * scaleX * k);
    }
    const void* request = context.request();
    if (request && scaledWidth != 0) {
        const double requestWidth = abi::load<std::uint32_t>(request, abi::render_request::kWidth);
        const double requestHeight =
            abi::load<std::uint32_t>(request, abi::render_request::kHeight);
        // Only the width is compared, but both axes move once it differs by more than the
        // tolerance. The origins are added to rather than set, so they build on what the object
        // already held.
        if (std::fabs(requestWidth / scaledWidth - 1.0) > host::kRequestSizeTolerance) {
            bufferOriginX += roundToInt((scaledWidth - requestWidth) * k);
            bufferOriginY +=
                roundToInt((double(scaleY) * referenceSize.height - requestHeight) * k);
        }
    }
    placed = true;
    return true;
}

// Unlike prepare, this sets neither the factors nor the reference facts; the caller must have
// filled them.
bool LayerGeometry::queryForCall(CallContext& context, LayerGeometryParams* params) {
    return context.fromCommandEntry() ? query(context, params) : queryCallback(context);
}

void LayerGeometry::refresh(CallContext& context, LayerGeometryParams& params) {
    if (!context.paramTable().rereadMode())
        return;
    SourceRect rect;
    if (querySourceRect(context, rect) == 2)
        writeParams(context, params, rect);
}

void LayerGeometry::writeParams(CallContext& context, LayerGeometryParams& params,
                                const SourceRect& rect) {
    if (context.fromCommandEntry())
        params.writeGeometry(context, rect.ratio, rect.width, rect.height);
}

void LayerGeometry::readParams(CallContext& context, LayerGeometryParams* params, SourceRect& out) {
    out = {};
    const auto values = params ? params->geometryValues(context) : std::nullopt;
    if (!values)
        return;
    out.ratio = float(values->ratio);
    out.width = roundToInt(values->width);
    out.height = roundToInt(values->height);
    // Values left at their default of -1 fail here. A NaN ratio fails the comparison, while an
    // infinite one needs the finite check.
    out.valid = out.width > 0 && out.height > 0 && out.ratio > 0 && std::isfinite(out.ratio);
}

bool LayerGeometry::bufferScale(CallContext& context, void* frame, HostRect& out) const {
    TraceScope scope("ABcS");
    abi::HostTable frames = context.services().get(abi::service::kFrames);
    abi::HostTable origins = context.services().get(abi::service::kFrameOrigin);
    auto bounds = serviceFunction<abi::slot::FrameBounds>(frames);
    auto origin = serviceFunction<abi::slot::FrameOrigin>(origins);
    if (!bounds || !origin || !currentErrorContext().isClear())
        return false;
    std::int32_t ltrb[4] = {};
    std::int32_t x = 0, y = 0;
    // The checks run in order, so the origin is not asked for after a failed bounds call, and out
    // stays untouched on failure.
    if (!checkHostResult(bounds(frame, ltrb), kFrameBoundsLine, scope) ||
        !currentErrorContext().isClear() ||
        !checkHostResult(origin(frame, &x, &y), kFrameOriginLine, scope))
        return false;
    const auto span = [](std::int64_t a, std::int64_t b) { return roundToInt(double(b - a)); };
    // The position is the buffer origin minus the frame's own origin, so 20 and 5 give 15; the
    // size is right minus left and bottom minus top.
    out = {span(x, bufferOriginX), span(y, bufferOriginY), span(ltrb[0], ltrb[2]),
           span(ltrb[1], ltrb[3])};
    return true;
}

bool LayerGeometry::cpuBufferRect(CallContext& context, std::int32_t imageWidth,
                                  std::int32_t imageHeight, bool extraLayer, HostRect& out) const {
    std::int64_t x = 0, y = 0;
    if (placed && extraLayer) {
        // An extra layer is centred: an image 200 wide in a layer 300 wide starts at 50.
        x = (std::int64_t(layerRect.width) - imageWidth) / 2;
        y = (std::int64_t(layerRect.height) - imageHeight) / 2;
    } else if (placed && context.inData()) {
        x = std::int64_t(originX) - abi::load<std::int32_t>(context.inData(), abi::input::kOriginX);
        y = std::int64_t(originY) - abi::load<std::int32_t>(context.inData(), abi::input::kOriginY);
    }
    out = {roundToInt(double(x)), roundToInt(double(y)), imageWidth, imageHeight};
    return true;
}

// Uses the factors already set and leaves placed and pixelRatio alone.
void LayerGeometry::setSize(std::int32_t w, std::int32_t h) {
    extentX = extentY = 0;
    placeLayer(w, h);
}

} // namespace me
