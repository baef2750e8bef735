/*
 * Converts points between the normalised form and the host's units for reads, writes and set-up.
 * pointValue picks a reader by the kind of call, commandValue for parameter records and
 * callbackValue for cached values, and applies the y mode last. Seeded values, defaults, resets
 * and the correction of a restricted point all write through setPoint, so they share one clamp and
 * one scaling. A read that finds no record or value gives the default point.
 */
#include "params/point_param.h"

#include "host/call_context.h"
#include "params/point_fixed.h"
#include "params/seeded_uniform.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cmath>

namespace me {

namespace {

// The lines that a zero-sized reference reports, in command-entry and in callback reads.
constexpr SourceLine kCommandReferenceLine{479};
constexpr SourceLine kCallbackReferenceLine{577};

// NaN fails the comparison and infinity fails isfinite, so both become 1, as do zero and negative
// values. Callers can multiply by the result without a further check.
double positiveOr1(double value) {
    return value > 0.0 && std::isfinite(value) ? value : 1.0;
}

// A y of 0.2 becomes -0.2 with kNegateY and 0.8 with kFlipY. pointValue calls this after any
// clamping, so a negated point can lie below 0 even when it is restricted.
PointF applyMode(PointF point, PointParam::Mode mode) {
    if (mode == PointParam::kNegateY)
        point.y = -point.y;
    else if (mode == PointParam::kFlipY)
        point.y = 1.0f - point.y;
    return point;
}

} // namespace

std::pair<double, double> callDownsampleFactors(CallContext& context) {
    if (context.fromCommandEntry()) {
        const void* in = context.inData();
        if (!in)
            return {1.0, 1.0};
        auto ratio = [in](std::size_t num, std::size_t den) {
            // The zero denominator is caught before the division; a zero or negative numerator is
            // left to positiveOr1. For example, 1 over 2 gives 0.5, and 0 over 2 gives 1.
            const auto d = abi::load<std::uint32_t>(in, den);
            return d == 0 ? 1.0 : positiveOr1(double(abi::load<std::int32_t>(in, num)) / d);
        };
        return {ratio(abi::input::kDownsampleNumX, abi::input::kDownsampleDenX),
                ratio(abi::input::kDownsampleNumY, abi::input::kDownsampleDenY)};
    }
    const void* request = context.request();
    if (!request)
        return {1.0, 1.0};
    // The factor is the reciprocal of the scale, so a scale of 0.5 gives 2. A scale of 0 divides
    // to infinity, which positiveOr1 turns into 1.
    auto inverse = [request](std::size_t offset) {
        return positiveOr1(1.0 / double(abi::load<float>(request, offset)));
    };
    return {inverse(abi::render_request::kScaleX), inverse(abi::render_request::kScaleY)};
}

std::pair<double, double> pointHostUnits(CallContext& context) {
    const void* in = context.inData();
    if (!in)
        return {0.0, 0.0};
    const auto [sx, sy] = callDownsampleFactors(context);
    // A layer 1920 wide with a factor of 0.5 spans 960 units, so a normalised x of 0.25 stands at
    // 240.
    return {abi::load<std::int32_t>(in, abi::input::kLayerWidth) * sx,
            abi::load<std::int32_t>(in, abi::input::kLayerHeight) * sy};
}

void PointParam::init(ParamEffect* effect, ParamDef* parent, const ParamKey& key,
                      std::string_view name, PointF defaultPoint, std::int32_t options,
                      std::int32_t flags) {
    init(effect, parent, key, name, defaultPoint, defaultPoint, options, flags);
}

void PointParam::init(ParamEffect* effect, ParamDef* parent, const ParamKey& key,
                      std::string_view name, PointF defaultPoint, PointF hostPoint,
                      std::int32_t options, std::int32_t flags) {
    ParamDef::init(key, param_kind::kPoint, flags, name, parent);
    defaultPoint_ = defaultPoint;
    hostPoint_ = hostPoint;
    options_ = options;
    relative_ = (options & kRelative) != 0;
    restrict_ = (options & kRestrict) != 0;
    // The reset point does not follow defaultPoint: it is the origin for a relative point and the
    // centre otherwise, until setResetPoint replaces it.
    resetPoint_ = relative_ ? PointF{0.0f, 0.0f} : PointF{kCentre, kCentre};
    // Disconnecting first means that a repeated init neither connects the observer twice nor
    // leaves it on an earlier effect when the new options need none.
    disconnectObserver(*this);
    // Priority 0, as the other parameter objects that watch their own changes: the correction is
    // in place before the effect's own parts (priority 2) see the point.
    if (effect && restrict_ && !isInternal())
        effect->paramChangedObservers.connect(*this, 0);
}

void PointParam::setRandomRange(CallContext& context, float xLow, float xHigh, float xStep,
                                float yLow, float yHigh, float yStep) {
    if (!isParamSetup(context))
        return;
    seedLow_ = {xLow, yLow};
    seedHigh_ = {xHigh, yHigh};
    seedStep_ = {xStep, yStep};
    // With a range of its own the parameter's value source is not asked during seeding, so
    // applySeededValue draws from the limits stored here.
    setOwnRange(true);
}

void PointParam::setRandomRange(CallContext& context, float low, float high, float step) {
    setRandomRange(context, low, high, step, low, high, step);
}

PointF PointParam::clampPoint(PointF point) const {
    if (restrict_) {
        point.x = std::clamp(point.x, 0.0f, 1.0f);
        point.y = std::clamp(point.y, 0.0f, 1.0f);
    }
    return point;
}

PointF PointParam::pointValue(CallContext& context, const PointSpace* space, Mode mode) const {
    // An internal point is answered before any host access, so its value is always the default
    // with the mode applied.
    if (isInternal())
        return applyMode(defaultPoint_, mode);
    const PointF point =
        context.fromCommandEntry() ? commandValue(context, space) : callbackValue(context, space);
    return applyMode(point, mode);
}

PointF PointParam::commandValue(CallContext& context, const PointSpace* space) const {
    TraceScope scope("PPVC");
    const std::int32_t index = commandIndex(context);
    if (index < 0)
        return defaultPoint_;
    const ParamRecordView record = context.paramTable().record(index);
    if (!record.valid())
        return defaultPoint_;
    const double x = hostUnitsFromFixed(record.get<std::int32_t>(abi::param::kValue));
    const double y = hostUnitsFromFixed(record.get<std::int32_t>(abi::param::kPointY));
    // This branch needs both a render's space and a host that gives points in layer space; other
    // reads use the plain conversion below.
    if (space && layerSpace_) {
        const PointSpace::Rect& ref = space->reference;
        if (ref.width == 0 || ref.height == 0) {
            currentErrorContext().report(code::kZeroSizedReference, kNoDetail,
                                         module::kHostServices, kCommandReferenceLine, scope);
            return defaultPoint_;
        }
        const void* in = context.inData();
        const std::int32_t originX = in ? abi::load<std::int32_t>(in, abi::input::kOriginX) : 0;
        const std::int32_t originY = in ? abi::load<std::int32_t>(in, abi::input::kOriginY) : 0;
        const PointSpace::Rect& layer = space->layerRect;
        // The larger of the two origins is subtracted. With originX 10, layer.x 4, secondOriginX 6
        // and x 50, xp is 10 - 6 + 50 = 54. For a reference 200 wide at x 0, that gives 54 / 200 =
        // 0.27, or (0 + 54 - 4) / 200 = 0.25 when relative.
        const double xp = originX - std::max(layer.x, space->secondOriginX) + x;
        const double yp = originY - std::max(layer.y, space->secondOriginY) + y;
        const PointF point = relative_ ? PointF{float((ref.x + xp - layer.x) / ref.width),
                                                float((ref.y + yp - layer.y) / ref.height)}
                                       : PointF{float(xp / ref.width), float(yp / ref.height)};
        return clampPoint(point);
    }
    // Undoes the scaling of setPoint. The result is deliberately left unclamped here: paramChanged
    // must see a value outside [0, 1] to know that it needs correcting.
    const auto [unitsX, unitsY] = pointHostUnits(context);
    if (!(unitsX > 0.0 && unitsY > 0.0))
        return defaultPoint_;
    return {float(x / unitsX), float(y / unitsY)};
}

PointF PointParam::callbackValue(CallContext& context, const PointSpace* space) const {
    TraceScope scope("PPVC");
    const auto value = context.paramCache().value(context, hostIndex());
    if (!value)
        return defaultPoint_;
    double x = value->doubleValue();
    double y = value->pointY();
    // Without both a space and layer-space points, the pair is returned as read, neither rescaled
    // nor clamped.
    if (!layerSpace_ || !space)
        return {float(x), float(y)};
    const PointSpace::Rect& frame = space->frameRect;
    const PointSpace::Rect& layer = space->layerRect;
    // A zero-sized frame is reported but does not end the read: x and y skip the division and go
    // on to the clamp unconverted.
    if (frame.width == 0 || frame.height == 0) {
        currentErrorContext().report(code::kZeroSizedReference, kNoDetail, module::kHostServices,
                                     kCallbackReferenceLine, scope);
    } else if (relative_) {
        // Only the size ratio counts for a relative point: x 0.5 on a layer 200 wide in a frame
        // 400 wide gives 0.25.
        x = layer.width * x / frame.width;
        y = layer.height * y / frame.height;
    } else {
        // Here the offset between layer and frame counts too. With the same sizes, layer.x 50 and
        // frame.x 10, x 0.5 gives (100 + 50 - 10) / 400 = 0.35.
        x = (layer.width * x + layer.x - frame.x) / frame.width;
        y = (layer.y + layer.height * y - frame.y) / frame.height;
    }
    return clampPoint({float(x), float(y)});
}

void PointParam::setPoint(CallContext& context, PointF point) const {
    HostParamRecord* record = writableRecord(context);
    if (!record)
        return;
    // The clamp must come before the scaling, because its limits are normalised. An x of 1.5 on a
    // restricted point 960 units wide is stored as 960, not 1440.
    point = clampPoint(point);
    const auto [unitsX, unitsY] = pointHostUnits(context);
    record->set<std::int32_t>(abi::param::kValue, fixedFromHostUnits(unitsX * point.x));
    record->set<std::int32_t>(abi::param::kPointY, fixedFromHostUnits(unitsY * point.y));
}

std::int32_t PointParam::visibilityRule(CallContext& context) const {
    return isInternal() || context.paramVersion() < threshold_ ? 2 : 0;
}

void PointParam::paramChanged(CallContext& context, const ParamKey& key) {
    if (!restrict_ || isInternal() || key != this->key() || !currentErrorContext().isClear())
        return;
    const ErrorScope scope(PendingError::kPropagate);
    // The null space selects the plain, unclamped conversion that setPoint reverses. Reading
    // through pointValue would add nothing but the mode.
    const PointF read = commandValue(context, nullptr);
    const PointF clamped = clampPoint(read);
    // Writes only on a difference, so a point already in range keeps the exact fixed value that
    // the host stored.
    if (!(clamped == read))
        setPoint(context, clamped);
}

void PointParam::applySeededValue(CallContext& context, std::int32_t seed,
                                  const ParamValue& value) {
    // A point from the value source takes precedence; any other value type leads to a draw from
    // the seeded range.
    if (value.type() == ParamValue::kPoint) {
        setPoint(context, {value.x(), value.y()});
        return;
    }
    const std::int32_t index = key().index();
    // Salts 0 and 1 give the axes separate draws: seed 7 with index 3 uses engine seeds 307 for x
    // and 308 for y.
    setPoint(context, {seededUniform(seedLow_.x, seedHigh_.x, seed, index, 0, seedStep_.x),
                       seededUniform(seedLow_.y, seedHigh_.y, seed, index, 1, seedStep_.y)});
}

void PointParam::applyDefault(CallContext& context) {
    setPoint(context, defaultPoint_);
}

void PointParam::applyResetValue(CallContext& context) {
    setPoint(context, resetPoint_);
}

void PointParam::addToHost(CallContext& context) {
    if (isInternal())
        return;
    HostParamRecord& record = addRecord(context, abi::param::kTypePoint, key());
    // The starting position and the default go into separate fields. Both use pointRecordFixed,
    // which needs no layer size, unlike the units that setPoint writes.
    record.set<std::int32_t>(abi::param::kValue, pointRecordFixed(hostPoint_.x));
    record.set<std::int32_t>(abi::param::kPointY, pointRecordFixed(hostPoint_.y));
    record.set<std::uint8_t>(abi::param::kPointRestrict, restrict_ ? 1 : 0);
    record.set<std::int32_t>(abi::param::kPointDefaultX, pointRecordFixed(defaultPoint_.x));
    record.set<std::int32_t>(abi::param::kPointDefaultY, pointRecordFixed(defaultPoint_.y));
    if (!(hostPoint_ == defaultPoint_))
        record.orFlags(abi::param::kFlags, abi::param::kFlagNotDefault);
}

} // namespace me
