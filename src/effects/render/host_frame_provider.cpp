/*
 * Binds one render's host pixels to image buffers without copying them, along a CPU road for
 * command-entry calls and a GPU road for callbacks. The layer geometry is prepared first, because
 * both roads compute each buffer's rectangle from it; each road then gathers a list of requests
 * and acquires them one by one. Afterwards empty buffers borrow a geometry and the input buffers
 * get their states. Making an output frame comes later, since it compares the wanted rectangle
 * with the output geometry set during the fetch. Failures travel through the current error context
 * as well as the bool results.
 */
#include "effects/render/host_frame_provider.h"

#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/render_context.h"
#include "host/call_context.h"
#include "host/host_frames.h"
#include "messages/host_frames.h"
#include "runtime/errors/error_codes.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"

#include <vector>

namespace me {
namespace {

// One buffer to acquire on the CPU road. A null image is allowed and leaves the target empty;
// extraLayer only changes how the geometry computes the rectangle.
struct CpuRequest {
    bool extraLayer;
    const void* image;
    ImageBuffer* target;
};

// The frame may be null, which acquireBufferGpu takes as an absent layer and not as an error.
struct GpuRequest {
    void* frame;
    ImageBuffer* target;
};

IntRect intRect(const HostRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Doubling a field's denominator wraps like the host's 32-bit arithmetic instead of overflowing.
std::int32_t fieldDenominator(std::int32_t den, std::int32_t fieldMode) {
    // A denominator of 1 becomes 2 in any nonzero field mode and stays 1 in mode 0.
    // createHostOutput halves it again before asking the host for a frame.
    return fieldMode != 0 ? std::int32_t(std::uint32_t(den) * 2u) : den;
}

// The flag is shared by all requests of one fetch, so the stage gets the values of the first
// buffer that reaches this call. Null images return earlier and leave the flag unset.
void logFieldsOnce(TraceScope& stage, bool& logged, const HostPixels& pixels,
                   std::int32_t fieldCode, bool callback) {
    if (logged)
        return;
    stage.addText("PF", pixelFormatText(pixels.code));
    stage.addInt("RB", pixels.rowBytes);
    stage.addText("FT", fieldCodeText(fieldCode, callback));
    logged = true;
}

// Derives a buffer's state from the host's node item. Emptiness is tested before the flags, and
// flag 1 before flag 2, so a filled buffer whose item has flags 3 becomes kMarked, not kMissing.
void applyState(ImageBuffer& buffer, const HostNodeItem* item) {
    // The memory goes before the emptiness test below, so that the test already sees a buffer
    // without a valid node as it will be left.
    if (item == nullptr || !item->valid)
        buffer.resetMemory();
    std::int32_t state = ImageBuffer::kReady;
    if (buffer.isEmpty())
        state = ImageBuffer::kMissing;
    else if (item != nullptr && (item->flags & 1u) != 0)
        state = ImageBuffer::kMarked;
    else if (item != nullptr && (item->flags & 2u) != 0)
        state = ImageBuffer::kMissing;
    buffer.setState(state);
}

} // namespace

// The descriptor is read once, here, and an owner without one counts as having no layer input. The
// owner is held by reference and must outlive the provider.
HostFrameProvider::HostFrameProvider(EffectInstance& owner)
    : owner_(owner),
      usesLayerParam_(owner.descriptor() != nullptr && owner.descriptor()->flagC == 0) {}

const ParamDef* HostFrameProvider::layerParam() const {
    return owner_.geometryParams().layerInput();
}

std::map<std::int64_t, std::int32_t> HostFrameProvider::extraLayerIndexes(CallContext& context) {
    std::map<std::int64_t, std::int32_t> indexes;
    // If two keys map to the same number, emplace keeps the index of the first.
    for (const ParamKey& key : owner_.inputKeys(context))
        indexes.emplace(inputMapKey(key), owner_.params().indexOf(key));
    return indexes;
}

void HostFrameProvider::fetchFrames(CallContext& context, RenderContext& render,
                                    TraceScope& stage) {
    // Opened before the geometry is prepared, so that errors from there and from either road are
    // seen by the isClear test below.
    ErrorScope errors(PendingError::kPropagate);
    HostRenderInput& input = render.hostFrame.input;
    RenderStatus& status = render.status;
    const auto skip = [&status] {
        status.clearHasOutput();
        status.setSkip();
    };
    if (!input.geometry.prepare(context, &owner_.geometryParams(), usesLayerParam_,
                                input.reference ? &*input.reference : nullptr)) {
        skip();
        return;
    }
    const bool fetched = context.fromCommandEntry() ? fetchFramesCpu(context, render, stage)
                                                    : fetchFramesGpu(context, render, stage);
    if (!fetched || !errors.context().isClear()) {
        skip();
        return;
    }
    // An unplaced layer does not stop the fetch: the status carries the notice, and the buffers
    // stay bound.
    if (!input.geometry.placed)
        status.setCode(code::kNotPlaced, module::kHostServices,
                       LocalizedText(msg::kRenderLayerNotPlaced).text());
    // This runs before the states are set because applyState can drop a buffer's memory. A buffer
    // whose node turns out invalid can thus still lend its geometry to its partner.
    fillEmptyGeometry(render);
    updateBufferStates(input, render);
}

bool HostFrameProvider::fetchFramesCpu(CallContext& context, RenderContext& render,
                                       TraceScope& stage) {
    TraceScope scope("AFFC");
    HostParamTable& table = context.paramTable();
    const void* inputImage = nullptr;
    const void* layerImage = nullptr;
    {
        TraceScope sources("AFSC");
        inputImage = layerImageOf(table.record(0));
        const ParamDef* layerInput = usesLayerParam_ ? layerParam() : nullptr;
        // Record 0 is read straight from the table, but the layer input's record has to be checked
        // out. Without a record layerImage stays null, and frame1 is merely released.
        if (layerInput != nullptr)
            if (const HostParamRecord* record = table.checkoutRecord(layerInput->hostIndex()))
                layerImage = layerImageOf(ParamRecordView(record->data()));
        // A null record alone does not tell an absent layer from a failed checkout, so the error
        // context decides before any buffer is touched.
        if (!currentErrorContext().isClear())
            return false;
    }
    std::vector<CpuRequest> requests = {{false, inputImage, &render.frame0},
                                        {false, layerImage, &render.frame1},
                                        {false, context.outputBuffer(), &render.frame2}};
    const auto indexes = extraLayerIndexes(context);
    for (auto& [key, buffer] : render.inputs) {
        const auto index = indexes.find(key);
        // A key without a parameter index in this call makes no request, so its buffer is neither
        // released nor bound.
        if (index == indexes.end())
            continue;
        if (const HostParamRecord* record = table.checkoutRecord(index->second))
            requests.push_back({true, layerImageOf(ParamRecordView(record->data())), &buffer});
    }
    bool logged = false;
    for (const CpuRequest& request : requests)
        if (!acquireBufferCpu(context, render.hostFrame.input.geometry, request.image,
                              request.extraLayer, *request.target, stage, logged))
            return false;
    return true;
}

bool HostFrameProvider::fetchFramesGpu(CallContext& context, RenderContext& render,
                                       TraceScope& stage) {
    TraceScope scope("AFFG");
    void* const* frames = context.inputFrames();
    // A null frame array counts as zero frames, which keeps every index below away from it.
    const std::uint64_t count = frames != nullptr ? context.frameCount() : 0;
    void* first = count >= 1 ? frames[0] : nullptr;
    void* second = count >= 2 ? frames[1] : nullptr;
    {
        TraceScope sources("AFSG");
        // With a layer input one of the two frames is enough, as the filled buffer lends its
        // geometry to the empty one. Frames {null, A} therefore go on with a layer input and skip
        // the render without one.
        const bool found =
            usesLayerParam_ ? first != nullptr || second != nullptr : first != nullptr;
        if (!found) {
            render.status.setSkip();
            return false;
        }
    }
    std::vector<GpuRequest> requests = {{first, &render.frame0}, {second, &render.frame1}};
    const auto indexes = extraLayerIndexes(context);
    // Extra layers follow the fixed frames: with a layer input and four frames, indexes 2 and 3
    // serve them. Frames are handed out by position, in the iteration order of render.inputs.
    std::uint64_t i = usesLayerParam_ ? 2 : 1;
    for (auto& [key, buffer] : render.inputs) {
        if (i >= count)
            break;
        // The position advances even when the layer is switched off; otherwise each later layer
        // would take its neighbour's frame.
        void* frame = frames[i++];
        // A layer the user switched off has a negative choice value.
        if (const auto index = indexes.find(key); index != indexes.end())
            if (const auto value = context.paramCache().value(context, index->second);
                value && value->intValue() < 0)
                frame = nullptr;
        requests.push_back({frame, &buffer});
    }
    // A missing slot and a slot holding null both give a null request. frame2 then stays empty,
    // and createHostOutput can make a frame for it.
    void** slot = context.outputFrame();
    requests.push_back({slot != nullptr ? *slot : nullptr, &render.frame2});
    bool logged = false;
    for (const GpuRequest& request : requests)
        if (!acquireBufferGpu(context, render.hostFrame.input.geometry, request.frame,
                              *request.target, render.device, stage, logged))
            return false;
    return true;
}

bool HostFrameProvider::acquireBufferCpu(CallContext& context, const LayerGeometry& geometry,
                                         const void* image, bool extraLayer, ImageBuffer& target,
                                         TraceScope& stage, bool& logged) {
    TraceScope scope("AFBC");
    ErrorContext& errors = currentErrorContext();
    // Releasing first means that each early way out leaves the target empty instead of bound to an
    // earlier call's memory.
    target.release();
    if (image == nullptr)
        return errors.isClear();
    const void* in = context.inData();
    const std::int32_t fieldCode = in ? abi::load<std::int32_t>(in, abi::input::kFieldCode) : 0;
    HostPixels pixels;
    // The result depends on the error context alone: an image that cannot be read without raising
    // an error leaves an empty target and still counts as success.
    if (readCpuImage(context, image, pixels, scope)) {
        const std::int32_t fieldMode = fieldModeCode(fieldCode);
        HostRect rect;
        geometry.cpuBufferRect(context, pixels.width, pixels.height, extraLayer, rect);
        // Without the host's input data the ratio falls back to 1 over 1, just as the field code
        // falls back to 0.
        const std::int32_t num = in ? abi::load<std::int32_t>(in, abi::input::kPixelRatioNum) : 1;
        const std::int32_t den = in ? abi::load<std::int32_t>(in, abi::input::kPixelRatioDen) : 1;
        // Rows that run down in memory keep the picture's top row first.
        const ImageDesc desc(pixels.type, 1, pixels.absoluteRowBytes(), fieldMode, intRect(rect),
                             ScaleRatio(num, fieldDenominator(den, fieldMode)),
                             pixels.rowBytes < 0 ? 1 : 0, ImageBuffer::kReady);
        target.bindHostMemory(desc, pixels.base());
    }
    logFieldsOnce(stage, logged, pixels, fieldCode, false);
    return errors.isClear();
}

bool HostFrameProvider::acquireBufferGpu(CallContext& context, const LayerGeometry& geometry,
                                         void* frame, ImageBuffer& target,
                                         const std::shared_ptr<GpuDevice>& device,
                                         TraceScope& stage, bool& logged) {
    TraceScope scope("AFHG");
    ErrorContext& errors = currentErrorContext();
    target.release();
    if (frame == nullptr)
        return errors.isClear();
    HostPixels pixels;
    if (readGpuFrame(context, frame, pixels, scope)) {
        const std::int32_t fieldMode = fieldModeCode(pixels.fieldCode);
        HostRect rect;
        // The order of the tests matters: bufferScale fills the rectangle that checkGpuFrameSize
        // reads, and the device must be known to exist before bindBlock dereferences it.
        if (geometry.bufferScale(context, frame, rect) &&
            checkGpuFrameSize(pixels, rect.width, rect.height, scope) && device) {
            const ImageDesc desc(pixels.type, 1, std::uint64_t(pixels.rowBytes), fieldMode,
                                 intRect(rect),
                                 ScaleRatio(pixels.num, fieldDenominator(pixels.den, fieldMode)), 0,
                                 ImageBuffer::kReady);
            target.bindBlock(desc, pixels.data, kDeviceMemory, *device);
        }
    }
    logFieldsOnce(stage, logged, pixels, pixels.fieldCode, true);
    // Without a render device a frame cannot be bound, whatever the host said of it.
    return errors.isClear() && device != nullptr;
}

void HostFrameProvider::fillEmptyGeometry(RenderContext& render) {
    if (render.frame0.isEmpty() && !render.frame1.isEmpty())
        render.frame0.setGeometry(render.frame1.geometry);
    else if (!render.frame0.isEmpty() && render.frame1.isEmpty())
        render.frame1.setGeometry(render.frame0.geometry);
    // The output comes last so that it can take a geometry frame0 has just borrowed. When only
    // frame1 is filled, all three buffers end with frame1's geometry.
    if (render.frame2.isEmpty())
        render.frame2.setGeometry(render.frame0.geometry);
}

void HostFrameProvider::updateBufferStates(HostRenderInput& input, RenderContext& render) {
    if (!usesLayerParam_) {
        render.frame0.setState(render.frame0.isEmpty() ? ImageBuffer::kMissing
                                                       : ImageBuffer::kReady);
    } else {
        // If there is no valid node access the list stays empty, and applyState then takes the
        // memory from both buffers.
        std::vector<HostNodeItem> items;
        if (input.nodes && input.nodes->valid())
            items = input.nodes->inputs(input.nodes->effectNode());
        applyState(render.frame0, !items.empty() ? &items[0] : nullptr);
        applyState(render.frame1, items.size() > 1 ? &items[1] : nullptr);
    }
    for (auto& [key, buffer] : render.inputs)
        buffer.setState(buffer.isEmpty() ? ImageBuffer::kMissing : ImageBuffer::kReady);
}

void HostFrameProvider::createHostOutput(CallContext& context, RenderContext& render,
                                         const OutputRegion& rect, ImageBuffer& output,
                                         std::int32_t& resultMode) {
    if (context.fromCommandEntry()) {
        resultMode = RenderContext::kCpuResult;
        return;
    }
    TraceScope scope("AFBP");
    const ImageDesc& buffer = output.geometry;
    const IntRect wanted{rect.x, rect.y, rect.width, rect.height};
    // Only a frame the host handed over can be kept; an output the host left out is made even
    // when its rectangle already fits.
    if (wanted == buffer.rect && output.hasMemory()) {
        resultMode = RenderContext::kCpuResult;
        return;
    }
    // A mode that is already kCpuResult on entry ends here even if the rectangle does not fit, so
    // a caller that wants a new frame must pass another value.
    if (resultMode == RenderContext::kCpuResult)
        return;
    // This value remains if the frame cannot be made or bound; the last line raises it once the
    // new frame is in place.
    resultMode = 1;
    const std::int32_t mode = buffer.fieldMode;
    OutputFrameRequest request;
    request.type = buffer.pixelType;
    request.width = rect.width;
    request.height = rect.height;
    request.num = buffer.ratio.num;
    // The host expects the ratio without the field doubling: a denominator stored as 2 is
    // requested as 1. The descriptor below keeps the doubled ratio.
    request.den = mode != 0 ? buffer.ratio.den / 2 : buffer.ratio.den;
    request.fieldMode = mode == 1 || mode == 2 ? mode : 0;
    void* data = nullptr;
    std::int32_t rowBytes = 0;
    if (!createOutputFrame(context, request, data, rowBytes, scope))
        return;
    // The host has already made the frame by now, so it is handed back before leaving; otherwise
    // it would remain with no buffer bound to it.
    if (!render.device) {
        disposeOutputFrame(context);
        return;
    }
    // The name buffer refers into output itself, so the descriptor is built in full before
    // bindBlock changes that object.
    const ImageDesc desc(buffer.pixelType, buffer.bgrOrder, std::uint64_t(rowBytes),
                         buffer.fieldMode, wanted, buffer.ratio, buffer.bottomUp,
                         ImageBuffer::kReady);
    output.bindBlock(desc, data, kDeviceMemory, *render.device);
    resultMode = RenderContext::kCpuResult;
}

} // namespace me
