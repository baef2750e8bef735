/*
 * Paints a control showing one or two curves over a filled background with two horizontal
 * reference lines. The draw function validates the event and its rectangle, collects the drawing
 * services, creates paths and pens, fills the area, then strokes the reference lines, the second
 * curve and the first. These host calls go through a helper that does nothing once the thread's
 * error context holds an error, so the sequence needs no checks between steps. The scale, built
 * from the first curve alone, turns values into vertical positions for everything drawn.
 */
#include "host/layer/curve_control.h"

#include "host/call_context.h"
#include "host/colour_scheme.h"
#include "host/layer/host_constants.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <array>
#include <cmath>

namespace me {
namespace {

// Reported as the line of a failed host call; each constant belongs to one call site and so tells
// which step failed.
constexpr SourceLine kDrawReferenceLine{209};
constexpr SourceLine kSupplierLine{211};
constexpr SourceLine kSurfaceLine{213};
constexpr SourceLine kPath1Line{216};
constexpr SourceLine kPen1Line{218};
constexpr SourceLine kPath2Line{220};
constexpr SourceLine kPen2Line{222};
constexpr SourceLine kPath3Line{224};
constexpr SourceLine kPen3Line{226};
constexpr SourceLine kBackgroundLine{234};
constexpr SourceLine kLevel1MoveLine{243};
constexpr SourceLine kLevel1LineLine{244};
constexpr SourceLine kLevel2MoveLine{245};
constexpr SourceLine kLevel2LineLine{246};
constexpr SourceLine kReferenceStrokeLine{247};
constexpr SourceLine kCurveMoveLine{271};
constexpr SourceLine kCurveLineLine{273};
constexpr SourceLine kCurveStrokeLine{276};
constexpr SourceLine kReleaseLine{35};

using Rgba = std::array<float, 4>;

Rgba rgbaOf(juce::Colour colour, bool dim) {
    // Only the colour channels are dimmed; alpha stays, so a disabled curve is darker but no more
    // transparent. Red 0.8 becomes 0.4.
    const float f = dim ? host::kDimFactor : 1.0f;
    return {colour.getFloatRed() * f, colour.getFloatGreen() * f, colour.getFloatBlue() * f,
            colour.getFloatAlpha()};
}

// A host result checked while the error context is clear: a non-zero result is reported.
bool hostCall(ModuleId module, SourceLine line, TraceScope& scope, auto&& call) {
    // Skipping after an earlier error keeps the outputs of a failed step, such as a null supplier
    // or path, from reaching the next host call.
    ErrorContext& errors = currentErrorContext();
    if (!errors.isClear())
        return false;
    const std::int32_t result = call();
    if (result == 0)
        return true;
    errors.report(errorCodeFrom(result), kNoDetail, module, line, scope);
    return false;
}

// A pen or path with the table it came from; released through that table.
class DrawObjectHolder {
public:
    explicit DrawObjectHolder(abi::HostTable table) : table_(table) {}
    ~DrawObjectHolder() {
        // Null when creation failed or was skipped, so there is nothing to release.
        if (!object_)
            return;
        TraceScope scope("ADBD");
        auto release = abi::slotFunction<abi::slot::DrawReleaseObject>(table_);
        // Called directly rather than through hostCall, which would skip the release while an
        // error is pending and leave the object alive.
        const std::int32_t result = release ? release(object_) : 0;
        if (result != 0)
            currentErrorContext().report(errorCodeFrom(result), kNoDetail, module::kHostDrawing,
                                         kReleaseLine, scope);
    }
    DrawObjectHolder(const DrawObjectHolder&) = delete;
    DrawObjectHolder& operator=(const DrawObjectHolder&) = delete;
    void** out() { return &object_; }
    void* get() const { return object_; }

private:
    abi::HostTable table_;
    void* object_ = nullptr;
};

struct Surface {
    abi::HostTable fill;
    abi::HostTable path;
    void* surface;
    std::int32_t width;
};

void strokeCurve(const Surface& s, const CurveSource& curve, const CurveScale& scale, void* path,
                 void* pen) {
    TraceScope scope("CPPF");
    auto moveTo = abi::slotFunction<abi::slot::DrawMoveTo>(s.path);
    auto lineTo = abi::slotFunction<abi::slot::DrawLineTo>(s.path);
    auto stroke = abi::slotFunction<abi::slot::DrawStroke>(s.fill);
    if (!moveTo || !lineTo || !stroke)
        return;
    // Both ends are included: a width of 267 gives 268 points, x 0 to 267, and a width of 0 gives
    // a single move.
    for (std::int32_t i = 0; i <= s.width; ++i) {
        const float x = float(i);
        const float y = scale.yAt(curve, i);
        if (i == 0)
            hostCall(module::kHostDrawing, kCurveMoveLine, scope,
                     [&] { return moveTo(path, x, y); });
        else
            hostCall(module::kHostDrawing, kCurveLineLine, scope,
                     [&] { return lineTo(path, x, y); });
    }
    hostCall(module::kHostDrawing, kCurveStrokeLine, scope,
             [&] { return stroke(s.surface, pen, path); });
}

} // namespace

CurveScale::CurveScale(const CurveSource& curve, std::int32_t stepCount, std::int32_t h)
    : steps(stepCount), height(float(h)) {
    // Starting from 0 and 1 keeps both reference levels inside the range and the range at least
    // about 1.1 wide, so yOf has no zero to divide by.
    double low = 0.0, high = 1.0;
    for (std::int32_t i = 0; i <= steps; ++i) {
        const double v = curve.valueAt(xAt(i));
        low = std::fmin(low, v); // a NaN value leaves the range as it is
        high = std::fmax(high, v);
    }
    lo = float(low) + host::kCurveLowerMargin;
    hi = float(high) + host::kCurveUpperMargin;
    range = hi - lo;
    // yOf reads lo, range and height, so the levels can be computed only after these are set.
    level1Y = yOf(host::kReferenceLevel1);
    level2Y = yOf(host::kReferenceLevel2);
}

double CurveScale::xAt(std::int32_t i) const {
    return steps > 0 ? double(i) / steps : 0.0; // a zero width samples x = 0 once
}

float CurveScale::yOf(double value) const {
    // Larger values lie higher, at smaller y. For a curve within 0..1 and height 150, lo is -0.05
    // and range 1.1: value 0 maps to about 143.2, value 1 to about 6.8.
    return float((1.0 - (value - lo) / range) * height);
}

float CurveScale::yAt(const CurveSource& curve, std::int32_t i) const {
    return yOf(curve.valueAt(xAt(i)));
}

bool curvePenChoice(std::uint32_t mode, bool byDefault) {
    // Mode 0 follows the caller's default, mode 2 takes the accent pen, and other values take the
    // secondary-text pen whatever the default.
    return mode == 0 ? byDefault : mode != 2;
}

void drawCurveControl(CallContext& context, bool enabled, const CurveSource& first,
                      const CurveSource* second) {
    TraceScope scope("CPDP");
    ErrorScope errors(PendingError::kPropagate);
    const void* event = context.eventExtra();
    if (!event || abi::load<std::uint32_t>(event, abi::event::kDrawKind) != 2)
        return;
    const auto edge = [&](std::size_t i) {
        // Widened to 64 bits because the difference of two 32-bit edges can exceed 32 bits:
        // 2147483647 - (-1) is 2147483648, which the check below refuses.
        return std::int64_t(abi::load<std::int32_t>(event, abi::event::kDrawLeft + 4 * i));
    };
    const std::int64_t width = edge(2) - edge(0);
    const std::int64_t height = edge(3) - edge(1);
    if (width < 0 || height < 0 || width > INT32_MAX || height > INT32_MAX)
        return;

    abi::HostTable surfaces, objects, fills, paths, contexts;
    {
        ErrorScope quiet(PendingError::kDrop); // a host without drawing simply draws nothing
        ServiceRegistry& services = context.services();
        // Each lookup needs the one before it, so the first missing service leaves the later
        // tables null and ends the lookups.
        surfaces = services.get(abi::service::kDrawSurface);
        objects = surfaces ? services.get(abi::service::kDrawObjects) : nullptr;
        fills = objects ? services.get(abi::service::kDrawFill) : nullptr;
        paths = fills ? services.get(abi::service::kDrawPath) : nullptr;
        contexts = paths ? services.get(abi::service::kDrawContext) : nullptr;
    }
    auto drawReference = abi::slotFunction<abi::slot::DrawReference>(contexts);
    auto supplierOf = abi::slotFunction<abi::slot::DrawSupplier>(surfaces);
    auto surfaceOf = abi::slotFunction<abi::slot::DrawSurface>(surfaces);
    auto newPath = abi::slotFunction<abi::slot::DrawNewPath>(objects);
    auto newPen = abi::slotFunction<abi::slot::DrawPen>(objects);
    auto fillRect = abi::slotFunction<abi::slot::DrawFillRect>(fills);
    auto moveTo = abi::slotFunction<abi::slot::DrawMoveTo>(paths);
    auto lineTo = abi::slotFunction<abi::slot::DrawLineTo>(paths);
    auto stroke = abi::slotFunction<abi::slot::DrawStroke>(fills);
    // All nine functions are checked before the first drawing call, so a partly equipped host gets
    // no half-drawn control.
    if (!drawReference || !supplierOf || !surfaceOf || !newPath || !newPen || !fillRect ||
        !moveTo || !lineTo || !stroke)
        return;

    const ColourScheme scheme = hostColourScheme(context);
    // A disabled control keeps its full background colour; only the three pen colours are dimmed.
    const Rgba background = rgbaOf(scheme.background, false);
    const Rgba accentDark = rgbaOf(scheme.accentDark, !enabled);
    const Rgba secondaryText = rgbaOf(scheme.secondaryText, !enabled);
    const Rgba accent = rgbaOf(scheme.accent, !enabled);

    void* eventContext = abi::load<void*>(event, abi::event::kData);
    void* drawing = nullptr;
    void* supplier = nullptr;
    void* surface = nullptr;
    // Declared in creation order, so they are released in the reverse order.
    DrawObjectHolder path1(objects), pen1(objects), path2(objects), pen2(objects), path3(objects),
        pen3(objects);
    const auto f = module::kHostDrawing;
    hostCall(module::kHostWriteBack, kDrawReferenceLine, scope,
             [&] { return drawReference(eventContext, &drawing); });
    hostCall(f, kSupplierLine, scope, [&] { return supplierOf(drawing, &supplier); });
    hostCall(f, kSurfaceLine, scope, [&] { return surfaceOf(drawing, &surface); });
    hostCall(f, kPath1Line, scope, [&] { return newPath(supplier, path1.out()); });
    hostCall(f, kPen1Line, scope,
             [&] { return newPen(supplier, accentDark.data(), 1.0f, pen1.out()); });
    hostCall(f, kPath2Line, scope, [&] { return newPath(supplier, path2.out()); });
    hostCall(f, kPen2Line, scope, [&] {
        return newPen(supplier, secondaryText.data(), host::kCurvePenWidth, pen2.out());
    });
    hostCall(f, kPath3Line, scope, [&] { return newPath(supplier, path3.out()); });
    hostCall(f, kPen3Line, scope,
             [&] { return newPen(supplier, accent.data(), host::kCurvePenWidth, pen3.out()); });
    const std::array<float, 4> area{0, 0, float(width), float(height)};
    hostCall(f, kBackgroundLine, scope,
             [&] { return fillRect(surface, background.data(), area.data()); });

    // The second curve is drawn on this same scale, so both can be compared; its values do not
    // widen the range.
    const CurveScale scale(first, std::int32_t(width), std::int32_t(height));
    const float w = float(width);
    void* reference = path1.get();
    hostCall(f, kLevel1MoveLine, scope, [&] { return moveTo(reference, 0, scale.level1Y); });
    hostCall(f, kLevel1LineLine, scope, [&] { return lineTo(reference, w, scale.level1Y); });
    hostCall(f, kLevel2MoveLine, scope, [&] { return moveTo(reference, 0, scale.level2Y); });
    hostCall(f, kLevel2LineLine, scope, [&] { return lineTo(reference, w, scale.level2Y); });
    hostCall(f, kReferenceStrokeLine, scope,
             [&] { return stroke(surface, pen1.get(), reference); });

    const Surface target{fills, paths, surface, std::int32_t(width)};
    const auto penFor = [&](const CurveSource& curve, bool byDefault) {
        // With both modes 0 the first curve gets the secondary-text pen and the second the accent
        // pen, which keeps them apart.
        return curvePenChoice(curve.drawingMode(), byDefault) ? pen2.get() : pen3.get();
    };
    // The second curve goes first so that the first ends up on top. The error test also spares
    // sampling the curve at every step when the host calls would be skipped anyway.
    if (second && currentErrorContext().isClear())
        strokeCurve(target, *second, scale, path3.get(), penFor(*second, false));
    if (currentErrorContext().isClear())
        strokeCurve(target, first, scale, path2.get(), penFor(first, true));
}

} // namespace me
