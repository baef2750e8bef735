/*
 * Supplies the host-specific steps of a render: choosing a device, reading frames, regions, timing
 * and colour mode into the render context, and deciding at the end whether a failure counts.
 * Command-entry calls pick a device of their own, while callbacks use the one the host describes,
 * and many steps branch on that. The host input must be filled before geometry or timing is read
 * from it, and the frames must be fetched before the output settings, which use their rectangles.
 * Small command renders can finish early by copying the input to the output.
 */
#include "effects/render/host_renderer.h"

#include "effects/cpu/cpu_image.h"
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/render_passes.h"
#include "effects/render/render_reporting.h"
#include "host/call_context.h"
#include "host/host_application.h"
#include "host/layer/host_time_access.h"
#include "messages/host_frames.h"
#include "runtime/errors/error_codes.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cstring>

namespace me {
namespace {

constexpr SourceLine kOwnDeviceLine{160};
constexpr SourceLine kHostDeviceLine{176};
constexpr SourceLine kEffectIdLine{81};
constexpr SourceLine kTimeHandleLine{92};
constexpr SourceLine kColourHandleLine{94};
constexpr SourceLine kColourQueryLine{100};
// Inputs below this size in both directions are copied on the CPU without the GPU road.
constexpr std::int32_t kSmallFrameLimit = 200;
// With one more frame, the input is the copy source only while the render's time lies within
// the layer (first time over third time).
constexpr double kDirectTimeRatio = 1.0;
// The colour query's request header: the record's size, then zeros.
constexpr std::uint32_t kColourRequestHeader = abi::slot::kColourRequestSize;

IntRect toIntRect(const HostRect& r) {
    return {r.x, r.y, r.width, r.height};
}

OutputRegion toRegion(const IntRect& r) {
    return {r.x, r.y, r.width, r.height};
}

// Touching edges count as inside, so a rectangle lies inside itself.
bool inside(const IntRect& inner, const IntRect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.right() <= outer.right() &&
           inner.bottom() <= outer.bottom();
}

// {0, 0, 100, 50} and {-10, 5, 50, 60} give {-10, 0, 110, 65}. An empty rectangle gets no special
// treatment: its position still stretches the result.
IntRect bounding(const IntRect& a, const IntRect& b) {
    const std::int32_t x = std::min(a.x, b.x), y = std::min(a.y, b.y);
    return {x, y, std::max(a.right(), b.right()) - x, std::max(a.bottom(), b.bottom()) - y};
}

// The result is always false, so a failed acquisition can return this call directly. A null device
// is reported with a default status.
bool reportDeviceStatus(const std::shared_ptr<GpuDevice>& device, SourceLine line,
                        TraceScope& scope) {
    const PackedStatus status = device ? device->status : PackedStatus{};
    currentErrorContext().report(ErrorCode(std::uint32_t(status.code)),
                                 std::uint32_t(status.detail), module::kHostBuffers, line, scope);
    return false;
}

// The source's rows into the destination, picture row by picture row, whatever either's row
// order in memory; only for images of one pixel type.
void copyRows(const CpuImage& source, ImageBuffer& destination) {
    const ImageDesc& from = source.desc();
    const ImageDesc& to = destination.geometry;
    auto* target = static_cast<unsigned char*>(destination.memory.data());
    // Nothing here converts pixels, so images of different types are left alone without a report,
    // and the destination keeps its contents.
    if (target == nullptr || from.pixelType != to.pixelType)
        return;
    // The smaller height and row length are used so that neither image is accessed beyond its own
    // rows. The rest of a larger destination stays as it was.
    const std::int32_t rows = std::min(from.rect.height, to.rect.height);
    const std::uint64_t bytes = std::min(from.contentRowBytes, to.contentRowBytes);
    const auto* pixels = reinterpret_cast<const unsigned char*>(source.memory().data());
    for (std::int32_t y = 0; y < rows; ++y) {
        // In a bottom-up image of height 3, picture row 0 is memory row 2. Each side counts from
        // its own full height, not from the shared row count, so images of unequal height line up
        // at the top.
        const std::int32_t fromRow = from.bottomUp ? from.rect.height - 1 - y : y;
        const std::int32_t toRow = to.bottomUp ? to.rect.height - 1 - y : y;
        // The row is widened to 64 bits before the multiplication, so the offset into a large
        // image does not overflow 32 bits.
        std::memcpy(target + std::uint64_t(toRow) * to.rowBytes,
                    pixels + std::uint64_t(fromRow) * from.rowBytes, bytes);
    }
}

} // namespace

// Unlisted host values give 0, which is also what queryColourMode returns when it fails, so
// callers cannot tell the two apart.
std::int32_t colourModeOf(std::int32_t hostValue) {
    switch (hostValue) {
    case 1:
        return 1;
    case 16:
        return 3;
    case 18:
        return 2;
    case 900:
        return 4;
    default:
        return 0;
    }
}

// frames_ keeps a reference to the same owner, which must therefore outlive the renderer.
HostRenderer::HostRenderer(EffectInstance& owner, Services services)
    : Renderer(owner, nullptr, services.statistics, services.passes), frames_(owner),
      devices_(services.devices), passes_(services.passes), channel_(services.channel),
      oneMoreFrame_(services.oneMoreFrame) {}

HostRenderer::~HostRenderer() = default;

std::pair<float, float> HostRenderer::downsampleFactors(CallContext& context) {
    return LayerGeometry::downsampleFactors(context);
}

void HostRenderer::readHostFrame(CallContext& context, HostFramePart& hostFrame) {
    hostFrame.input.fill(context, oneMoreFrame_);
}

// Command calls share the key {'c', 0}, while a callback on device index 1 gets {'g', 1}. A
// callback without an effect reference has no index to read and falls back to the command key.
void HostRenderer::selectRenderKey(CallContext& context, RenderKey& key) {
    void* ref = context.effectRef();
    if (context.fromCommandEntry() || ref == nullptr)
        key = {'c', 0};
    else
        key = {'g', std::int32_t(abi::load<std::uint32_t>(ref, abi::effect_ref::kDeviceIndex))};
}

bool HostRenderer::wantsAllCallbacks() {
    return hostApplicationInfo().kind == kHostKindEditor;
}

bool HostRenderer::acquireDevice(CallContext& context, TraceScope& stage,
                                 std::shared_ptr<GpuDevice>& device, RenderStatus& status) {
    TraceScope scope("ARGP");
    ErrorScope errors(PendingError::kPropagate);
    const bool command = context.fromCommandEntry();
    stage.addChar("RL", command ? 'c' : 'g');
    const bool acquired =
        command ? acquireOwnGpuDevice(device) : acquireHostGpuDevice(context, device);
    // Only a callback loses its output flag here; a command call keeps the flag even with an error
    // pending.
    if (!errors.context().isClear() && !command)
        status.clearHasOutput();
    return acquired;
}

bool HostRenderer::acquireOwnGpuDevice(std::shared_ptr<GpuDevice>& device) {
    TraceScope scope("ARGG");
    device = devices_.pickDevice();
    // A device object can exist and still carry a failed status, so both are tested.
    if (!device || device->status.failed())
        return reportDeviceStatus(device, kOwnDeviceLine, scope);
    return true;
}

bool HostRenderer::acquireHostGpuDevice(CallContext& context, std::shared_ptr<GpuDevice>& device) {
    TraceScope scope("ARGC");
    unsigned char record[abi::gpu_device::kSize] = {};
    // This way out adds no report of its own and leaves the caller's device pointer unchanged.
    if (!queryGpuDevice(context, record))
        return false;
    device = devices_.deviceForHost(context, record);
    // An ok status is not enough: a device without a framework is refused as well.
    if (device && device->status.ok() && device->framework != kFrameworkNone)
        return true;
    return reportDeviceStatus(device, kHostDeviceLine, scope);
}

void HostRenderer::readFrameGeometry(CallContext& context, RenderContext& render,
                                     TraceScope& scope) {
    frames_.fetchFrames(context, render, scope);
}

void HostRenderer::readOutputSettings(CallContext& context, RenderContext& render) {
    const LayerGeometry& geometry = render.hostFrame.input.geometry;
    const IntRect layer = toIntRect(geometry.layerRect);
    const IntRect frame = toIntRect(geometry.frameRect);
    // The layer as the output shows it; the effect widens nothing yet.
    const IntRect mapped = layer;
    const IntRect& buffer = render.frame2.geometry.rect;
    // Until the output has a rectangle, the frame's rectangle stands in for it.
    const IntRect visible = buffer.isEmpty() ? frame : buffer;
    render.region0 = toRegion(visible);
    render.layerRect = toRegion(layer);
    render.outputRect = toRegion(mapped);
    // With a frame of {0, 0, 100, 100}, a visible part of {10, 10, 50, 50} widens to the whole
    // frame, while {-5, 0, 50, 50} sticks out and is kept as it is.
    render.region1 = toRegion(inside(visible, frame) ? frame : visible);
    render.frameRect = toRegion(bounding(bounding(mapped, frame), visible));
    const ImageBuffer& source = ImageBuffer::pick(render.frame0, render.frame1);
    // The output's pixel type counts only once its format is filled in; until then the type of the
    // picked input is used.
    render.colour.firstMode = render.frame2.geometry.bytesPerPixel != 0
                                  ? render.frame2.geometry.pixelType
                                  : source.geometry.pixelType;
    // The query takes several host calls, so it is made only for effects whose descriptor sets the
    // flag; otherwise thirdMode keeps its value.
    if (render.descriptor != nullptr && render.descriptor->flagB != 0)
        render.colour.thirdMode = queryColourMode(context);
}

void HostRenderer::readTiming(CallContext& context, HostFramePart& hostFrame,
                              const ImageBuffer& frame, RenderTiming& timing) {
    HostRenderInput& input = hostFrame.input;
    // Both early returns leave the timing exactly as the caller passed it.
    if (!input.nodes)
        return;
    HostTimeAccess access(oneMoreFrame_);
    HostTimeRange range;
    // Stays null in command-entry calls, for which no shared facts are kept.
    HostTimeInfo* shared = input.shared ? &input.shared->time : nullptr;
    if (!access.queryRange(context, *input.nodes, input.callKind, frame.geometry.fieldMode != 0,
                           range, shared))
        return;
    timing.flag = range.flag;
    timing.timeScale = range.timeScale;
    timing.firstTime = range.first;
    timing.secondTime = range.second;
    timing.thirdTime = range.third;
    timing.name = range.label;
}

void HostRenderer::afterMemoryCheck(CallContext& context, RenderContext& render,
                                    RenderStatus& status) {
    const EffectDescriptor* descriptor = render.descriptor;
    // The notice is limited to command calls of effects that take no layer input and have bit 2
    // set in their mode. An encoder gets it with a status code, other hosts as a plain message
    // that leaves the code alone.
    if (frames_.usesLayerParam() || !context.fromCommandEntry() || descriptor == nullptr ||
        (descriptor->mode & 2u) == 0)
        return;
    std::string text = LocalizedText(msg::kRenderCpuModeNotice).text();
    if (hostApplicationInfo().kind == kHostKindEncoder)
        status.setCode(code::kHostMode, module::kHostServices, std::move(text));
    else
        status.message = std::move(text);
}

// Errors already reported give true on every host. A message alone gives true on an encoder, but
// on another host only if timing.flag is nonzero.
bool HostRenderer::finishDecision(CallContext* context, std::uint32_t hostKind,
                                  const RenderTiming& timing, bool afterReport, bool errorsReported,
                                  bool hasMessages) {
    if (hostKind == kHostKindEncoder) {
        // An encoder renders unattended: a report made earlier must reach its listeners now.
        if (afterReport)
            renderReporting().notifyListeners(context);
        return errorsReported || afterReport || hasMessages;
    }
    // An interactive host shows the failure only on frames whose time runs unchanged.
    const bool unchangedTime = timing.flag != 0;
    return errorsReported || ((afterReport || hasMessages) && unchangedTime);
}

bool HostRenderer::finish(CallContext& context, RenderContext& render, bool afterReport,
                          bool errorsReported, bool hasMessages) {
    return finishDecision(&context, hostApplicationInfo().kind, render.timing, afterReport,
                          errorsReported, hasMessages);
}

// True means that the render has been dealt with here, even if a missing buffer or a failed
// download left nothing to copy. False sends the caller on to the full render.
bool HostRenderer::renderDirect(CallContext& context, RenderContext& render) {
    const ImageBuffer& picked = ImageBuffer::pick(render.frame0, render.frame1);
    const IntRect& size = picked.geometry.rect;
    // One side at the limit is enough to decline: 199 by 150 is copied directly, 200 by 10 is not.
    if (!context.fromCommandEntry() || size.width >= kSmallFrameLimit ||
        size.height >= kSmallFrameLimit)
        return false;
    const ImageBuffer* source = &render.frame0;
    if (oneMoreFrame_) {
        const double third = render.timing.thirdTime;
        // The zero test comes first to keep the division valid. Times of 30 over 60 give 0.5 and
        // keep frame0; 90 over 60 gives 1.5 and switches to frame1, as does a third time of zero.
        const bool withinLayer =
            third != 0.0 && render.timing.firstTime / third <= kDirectTimeRatio;
        if (!render.frame0.hasMemory() || !withinLayer)
            source = &render.frame1;
    }
    OutputRegion rect = render.outputRect;
    // Since only command calls get this far, this just sets the result mode; the output memory was
    // bound during the fetch.
    frames_.createHostOutput(context, render, rect, render.frame2, render.resultMode);
    CpuImage pixels;
    if (render.frame2.hasMemory() && source->hasMemory() &&
        passes_.downloadToCpu(render, *source, pixels))
        copyRows(pixels, render.frame2);
    return true;
}

// Only command calls ask the channel for the lock; a callback's guard is left as it came.
void HostRenderer::lockRender(ScopedLock& guard, CallContext& context) {
    if (context.fromCommandEntry())
        channel_.requestLoop(guard);
}

void HostRenderer::renderEffect(CallContext& context, RenderContext& render,
                                const OutputRegion& region, ImageBuffer& output,
                                std::int32_t& resultMode) {
    frames_.createHostOutput(context, render, region, output, resultMode);
}

void HostRenderer::warmUpDevice(CallContext&) {
    std::uint8_t pending = 1;
    // The exchange tests and clears the flag in one atomic step, so of several threads arriving
    // together one picks the device. A failed exchange writes to pending, which is why it is a
    // variable.
    if (warmUpPending_.compare_exchange_strong(pending, 0))
        devices_.pickDevice();
}

// A count of 10 becomes 2 at levels 0 and 1, becomes 5 at level 2 and stays 10 above that. A count
// of 3 at level 1 divides to 0 and is raised to 1.
void HostRenderer::levelScaledCount(CallContext& context, std::int32_t& count) {
    const void* request = context.request();
    if (context.fromCommandEntry() || request == nullptr)
        return;
    const auto level = abi::load<std::uint32_t>(request, abi::render_request::kLevel);
    if (level > 2)
        return;
    count = std::max(count / (level <= 1 ? 4 : 2), 1);
}

// Follows a chain of host calls: the effect's id gives a time handle, that gives a colour handle,
// and the query on it fills the request. A missing function, a failed result or a pending error
// ends the chain with 0.
std::int32_t HostRenderer::queryColourMode(CallContext& context) {
    TraceScope scope("ARCS");
    ErrorContext& errors = currentErrorContext();
    ServiceRegistry& services = context.services();
    std::uint32_t id = 0;
    if (context.fromCommandEntry()) {
        // A command call has to ask the host for the id, while a callback finds it in its effect
        // reference.
        auto hostId =
            serviceFunction<abi::slot::EffectHostId>(services.get(abi::service::kEffectInfo));
        if (!hostId || !errors.isClear() ||
            !checkHostResult(hostId(context.hostEffectRef(), &id), kEffectIdLine, scope))
            return 0;
    } else {
        if (context.effectRef() == nullptr)
            return 0;
        id = abi::load<std::uint32_t>(context.effectRef(), abi::effect_ref::kHostId);
    }
    auto timeHandle =
        serviceFunction<abi::slot::NodeTimeHandle>(services.get(abi::service::kNodeTime));
    abi::HostTable colourSpace = services.get(abi::service::kColourSpace);
    auto second = serviceFunction<abi::slot::ColourSpaceHandle>(colourSpace);
    auto query = serviceFunction<abi::slot::ColourSpaceQuery>(colourSpace);
    // All three functions must be present before the first is called, so the chain never starts on
    // a host that cannot finish it.
    if (!timeHandle || !second || !query || !errors.isClear())
        return 0;
    void* handle = nullptr;
    void* colour = nullptr;
    unsigned char request[abi::slot::kColourRequestSize] = {};
    abi::store<std::uint32_t>(request, 0, kColourRequestHeader);
    // Evaluation stops at the first failure, so no handle is passed on unless the call that
    // produced it succeeded. The error context is tested in between because an error can be
    // pending even when the result passed.
    if (!checkHostResult(timeHandle(id, &handle), kTimeHandleLine, scope) || !errors.isClear() ||
        !checkHostResult(second(handle, &colour), kColourHandleLine, scope) || !errors.isClear() ||
        !checkHostResult(query(colour, request), kColourQueryLine, scope))
        return 0;
    return colourModeOf(abi::load<std::int32_t>(request, abi::slot::kColourRequestValue));
}

} // namespace me
