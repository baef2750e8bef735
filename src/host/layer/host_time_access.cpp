/*
 * Works out where the effect stands in time, in frames and in fields, and writes a timecode label
 * for each. HostTimeAccess::query fetches the service tables, then the node position and the tick
 * rate, because the later conversions divide by frameDuration_. One of two routes, chosen by
 * mode_, then fills frame_ and field_, and fillRange adds the labels. Kind 0 reads the command
 * input and kind 2 the render request, while kind 1 gathers raw ticks into a HostTimeInfo. A later
 * kind 2 query reuses that record when it is marked kQueried and otherwise asks the host itself.
 */
#include "host/layer/host_time_access.h"

#include "host/call_context.h"
#include "host/layer/host_constants.h"
#include "host/layer/host_node_access.h"
#include "host/layer/host_node_texts.h"
#include "runtime/errors/error_codes.h"
#include "runtime/trace/trace_scope.h"

#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace me {
namespace {

constexpr SourceLine kTickRateLine{87};
constexpr SourceLine kTimeFactorLine{114};
constexpr SourceLine kNodePositionLine{208};
constexpr SourceLine kLayerOffsetLine{289};

constexpr std::size_t kNumberTextLimit = 64;

// Answers that mean the node has no position; nodePosition turns them into position 0 and still
// succeeds.
const ToleratedCodes kNoPosition{abi::result::kHostNotFound, abi::result::kHostNoValue};

void reportBadTimeBase(TraceScope& scope) {
    currentErrorContext().report(code::kTimeBase, kNoDetail, module::kHostServices,
                                 SourceLine::here(), scope);
}

bool isPositive(double value) {
    return std::isfinite(value) && value > 0;
}

// a / b rounded; none when b is 0 or the result is not finite.
std::optional<double> roundedRatio(double a, double b) {
    if (b == 0)
        return std::nullopt;
    // Halves round away from zero: 5 / 2 gives 3 and -5 / 2 gives -3.
    const double value = std::round(a / b);
    return std::isfinite(value) ? std::optional<double>(value) : std::nullopt;
}

// Reads at most 64 characters; text without a leading number gives 0.
std::int64_t parseTime(const char* text) {
    const std::string digits(text, strnlen(text, kNumberTextLimit));
    return std::strtoll(digits.c_str(), nullptr, 10); // saturates on overflow
}

// The sign is taken off before padding so that the zero lands behind it: 7 gives 07 and -7 gives
// -07.
std::string twoDigits(std::int32_t value) {
    std::string text = std::to_string(value < 0 ? -value : value);
    if (text.size() < 2)
        text.insert(0, 1, '0');
    return value < 0 ? "-" + text : text;
}

} // namespace

// frameDuration is the number of ticks in one frame, so 2500 ticks at 1000 per frame give 3. A
// zero, negative or non-finite duration gives none, which also covers a query whose tick rate was
// not read.
std::optional<double> ticksToFrames(double ticks, double frameDuration) {
    if (!isPositive(frameDuration))
        return std::nullopt;
    return roundedRatio(ticks, frameDuration);
}

namespace {

// Seconds of a position and the rate its frames are counted at: a rate far from whole counts
// at the whole rate. None for a rate below one half or values that are not finite.
struct Counting {
    // rate turns the fraction of a second into frames; wholeRate is the count at which frames
    // carry into the next second.
    double seconds, rate, wholeRate;
};

std::optional<Counting> countingOf(double position, double rate) {
    // The negated comparison also refuses NaN. The floor of one half makes the rounded rate at
    // least 1, so the division below cannot be by zero.
    if (!(rate >= 0.5) || !std::isfinite(rate) || !std::isfinite(position))
        return std::nullopt;
    const double rounded = std::round(rate);
    // The product comes to position / rounded. If 29.97 lies outside the tolerance, 1800 frames
    // read as 60 seconds at rate 30 and not as 60.06.
    if (std::fabs(rate - rounded) > host::kRateTolerance)
        return Counting{rate / rounded * (position / rate), rounded, rounded};
    return Counting{position / rate, rate, rounded};
}

} // namespace

std::optional<Timecode> timecodeOf(double position, double rate) {
    const auto counting = countingOf(position, rate);
    if (!counting)
        return std::nullopt;
    const double s = counting->seconds;
    const double useRate = counting->rate;
    const double rounded = counting->wholeRate;
    // Whole seconds must fit the integer maths below with room for the carry.
    if (!(std::fabs(s) < 9.0e18))
        return std::nullopt;
    // The cast truncates toward zero, so a negative position leaves a negative fraction and yields
    // negative fields, which twoDigits writes with their sign.
    std::int64_t seconds = std::int64_t(s);
    std::int64_t frames =
        std::int64_t(std::floor((s - double(seconds)) * useRate + host::kFrameBias));
    const auto whole = std::int64_t(rounded);
    // A count that reaches the whole rate, such as 30 at rate 30, becomes frame 0 of the next
    // second; without the carry the label would show a frame number that does not exist.
    if (frames >= whole) {
        frames -= whole;
        seconds += 1;
    }
    // Hours wrap after a day: 90061 seconds give 1 hour, 1 minute and 1 second.
    return Timecode{std::int32_t(frames), std::int32_t(seconds % 60),
                    std::int32_t(seconds / 60 % 60), std::int32_t(seconds / 3600 % 24)};
}

// The same split as timecodeOf, done in floating point throughout, so it needs no limit on the
// size of the seconds.
std::optional<TimecodeF> timecodeOfF(double position, double rate) {
    const auto counting = countingOf(position, rate);
    if (!counting)
        return std::nullopt;
    double s = counting->seconds;
    const double useRate = counting->rate;
    const double rounded = counting->wholeRate;
    double frames = std::floor((s - std::trunc(s)) * useRate + host::kFrameBias);
    if (frames >= rounded) {
        frames -= rounded;
        s += 1.0;
    }
    // The seconds keep their fraction: 90.5 gives 30.5 seconds and minute 1. Taking the smaller
    // unit away before each division keeps minutes and hours whole.
    const double seconds = std::fmod(s, 60.0);
    const double minutes = std::fmod((s - seconds) / 60.0, 60.0);
    const double hours = std::fmod(((s - seconds) / 60.0 - minutes) / 60.0, 24.0);
    return TimecodeF{float(frames), float(seconds), float(minutes), float(hours)};
}

// Derives frame rate and frame duration from each other through the host's ticks per second. A
// command call supplies the rate: 30000 / 1001 at 90000 ticks per second makes 3003 ticks per
// frame. Other calls supply the duration in ticks, and the rate follows from it.
bool HostTimeAccess::tickRate(abi::HostTable timeBase, CallContext& context, double& frameRate,
                              double& frameDuration, std::int64_t& tickRate) {
    TraceScope scope("ATTF");
    auto read = serviceFunction<abi::slot::TickRate>(timeBase);
    if (!currentErrorContext().isClear() || !read ||
        !checkHostResult(read(&tickRate), kTickRateLine, scope))
        return false;
    if (context.fromCommandEntry()) {
        const void* in = context.inData();
        if (!in)
            return false;
        frameRate = double(abi::load<std::uint32_t>(in, abi::input::kTimeScale)) /
                    double(abi::load<std::int32_t>(in, abi::input::kTimeStep));
        frameDuration = double(tickRate) / frameRate;
    } else {
        const void* request = context.request();
        if (!request)
            return false;
        frameDuration =
            double(abi::load<std::int64_t>(request, abi::render_request::kFrameDuration));
        frameRate = double(tickRate) / frameDuration;
    }
    // The check can come after the divisions because a floating-point division by zero yields
    // infinity or NaN, and isPositive refuses both.
    if (tickRate <= 0 || !isPositive(frameRate) || !isPositive(frameDuration)) {
        reportBadTimeBase(scope);
        return false;
    }
    return true;
}

// Sets flag to 1 and clears it when the layer's time factor departs from 1, when the search kind
// is nonzero, or when the second node has a time-remap text. The return value says only whether
// the test could be carried out; outside the command entry it succeeds at once with flag 1.
bool HostTimeAccess::layerTimeTest(abi::HostTable effectInfo, CallContext& context,
                                   HostNodeAccess* nodes, std::uint8_t& flag) {
    TraceScope scope("ATTA");
    flag = 1;
    if (!context.fromCommandEntry())
        return true;
    double factor = 0;
    auto read = serviceFunction<abi::slot::LayerTimeFactor>(effectInfo);
    if (!currentErrorContext().isClear() || !read ||
        !checkHostResult(read(context.hostEffectRef(), &factor), kTimeFactorLine, scope))
        return false;
    // Written as a negated comparison so that a NaN factor also clears the flag.
    if (!(std::fabs(factor - 1.0) <= host::kTimeFactorTolerance)) {
        flag = 0;
        return true;
    }
    if (!nodes)
        return true;
    if (nodes->searchKind()) {
        flag = 0;
        return true;
    }
    if (!nodes->secondNode().valid)
        return false;
    // Detail 0 lets a missing property pass without a report, so a layer without this text keeps
    // flag 1 and the test succeeds.
    const HostNodeText text =
        nodes->nodeProperty(nodes->secondNode().id, node_text::texts().timeRemapKey.c_str(), 0);
    if (!text.ok)
        return false;
    if (text.found)
        flag = 0;
    return true;
}

// Fails only when the host call failed. A tolerated absence returns true with out at 0.
bool HostTimeAccess::nodePosition(HostNodeAccess& nodes, std::uint64_t& out) {
    TraceScope scope("ATPC");
    out = 0;
    const NodeCallResult result = nodeAccessCall<abi::slot::NodePosition>(
        nodeTime_, kNoPosition, kNodePositionLine, scope, nodes.effectRef(), &out);
    if (result != NodeCallResult::kOk)
        out = 0;
    return result != NodeCallResult::kFailed;
}

std::optional<double> HostTimeAccess::frames(double ticks) const {
    return ticksToFrames(ticks, frameDuration_);
}

bool HostTimeAccess::query(CallContext& context, HostNodeAccess& nodes, std::int32_t kind,
                           HostTimeInfo* shared) {
    TraceScope scope("ATIn");
    if (!nodes.valid())
        return false;
    const auto& kindTexts = node_text::texts().queryKinds;
    if (kind >= 0 && kind < 3)
        scope.addText("St", kindTexts[std::size_t(kind)]);
    ServiceRegistry& services = context.services();
    timeBase_ = services.get(abi::service::kTimeBase);
    nodeTime_ = services.get(abi::service::kNodeTime);
    effectInfo_ = services.get(abi::service::kEffectInfo);
    if (!timeBase_ || !nodeTime_ || !effectInfo_)
        return false;
    // Kind 1 writes into shared and kind 2 reads from it, so neither can run without it.
    if ((kind == 1 || kind == 2) && !shared)
        return false;

    // Kind 1 stores the position in the record and leaves position_ alone. Kind 2 takes it from a
    // usable record, and the remaining cases ask the host.
    if (kind == 1) {
        if (!nodePosition(nodes, shared->nodePosition))
            return false;
    } else if (kind == 2 && shared->resultWord == HostTimeInfo::kQueried) {
        position_ = shared->nodePosition;
    } else if (!nodePosition(nodes, position_)) {
        return false;
    }
    // Kind 1 keeps plain ticks, so it needs no rate here and no labels at the end.
    if (kind != 1) {
        double frameRate = 0;
        if (!tickRate(timeBase_, context, frameRate, frameDuration_, tickRate_))
            return false;
        frame_.timeScale = frameRate;
    }

    bool result = true;
    if (mode_) {
        TraceScope hostRecords("ATDT");
        if (kind == 0) {
            const void* in = context.inData();
            std::int32_t offset = 0;
            auto read = serviceFunction<abi::slot::LayerTimeOffset>(effectInfo_);
            if (!currentErrorContext().isClear() || !read ||
                !checkHostResult(read(context.hostEffectRef(), &offset), kLayerOffsetLine,
                                 hostRecords)) {
                // The ranges are still computed with an offset of 0, but the query as a whole
                // returns false.
                offset = 0;
                result = false;
            }
            const double step = abi::load<std::int32_t>(in, abi::input::kTimeStep);
            // Time and duration count in the same units as the step: time 3003 with step 1001 is
            // frame 3.
            const auto first = roundedRatio(abi::load<std::int32_t>(in, abi::input::kTime), step);
            const auto third =
                roundedRatio(abi::load<std::int32_t>(in, abi::input::kDuration), step);
            if (!first || !third) {
                reportBadTimeBase(hostRecords);
                return false;
            }
            frame_.first = *first;
            frame_.second = offset + *first;
            frame_.third = *third;
            copyRange();
            // Must follow copyRange, which scaled the offset along with the frame. Rebuilding the
            // sum adds the offset unscaled: with first 10, offset 5 and a factor of 2, the result
            // is 25 and not 30.
            field_.second = offset + field_.first;
        } else if (kind == 1) {
            result = effectNodeTime(nodes, shared->length);
        } else if (kind == 2) {
            std::int64_t length = 0;
            if (shared->resultWord == HostTimeInfo::kQueried)
                length = shared->length;
            else
                result = effectNodeTime(nodes, length);
            // The request's times are in ticks, so they go through frames(). A length that could
            // not be read counts as 0 here, while result already records the failure.
            const void* request = context.request();
            const auto first =
                frames(double(abi::load<std::int64_t>(request, abi::render_request::kStart)));
            const auto second =
                frames(double(abi::load<std::int64_t>(request, abi::render_request::kTime)));
            const auto third = frames(double(length));
            if (!first || !second || !third)
                return false;
            frame_.first = *first;
            frame_.second = *second;
            frame_.third = *third;
            copyRange();
        }
    } else {
        result = effectTime(context, nodes, kind, shared);
    }
    // Labels are made only after everything before them succeeded; a failed query can leave
    // numbers in the ranges without fresh labels.
    if (result && kind != 1)
        result = fillRange(frame_) && fillRange(field_);
    return result;
}

// Fills frame_ from node properties and then derives field_. Where a property read or the layer
// test fails, it carries on with zeros and returns false at the end; a value that cannot be
// converted to frames ends it at once.
bool HostTimeAccess::effectTime(CallContext& context, HostNodeAccess& nodes, std::int32_t kind,
                                HostTimeInfo* shared) {
    TraceScope scope("ATDE");
    bool result = layerTimeTest(effectInfo_, context, &nodes, frame_.flag);
    if (kind == 0) {
        // A nonzero search kind uses a fixed range here and reads no node properties.
        if (nodes.searchKind()) {
            frame_.first = 0;
            frame_.second = 0;
            frame_.third = 100.0;
        } else {
            const auto& keys = node_text::texts();
            const std::uint32_t node = nodes.secondNode().id;
            std::int64_t a = 0, b = 0, c = 0;
            if (!readTimeProperty(nodes, 5, node, keys.inPointKey.c_str(), a) ||
                !readTimeProperty(nodes, 6, node, keys.outPointKey.c_str(), b) ||
                !readTimeProperty(nodes, 7, node, keys.positionKey.c_str(), c)) {
                // The first failed read skips the others, and all three go to zero together so
                // that no range mixes read and missing values.
                a = b = c = 0;
                result = false;
            }
            const void* in = context.inData();
            const auto local =
                roundedRatio(abi::load<std::int32_t>(in, abi::input::kTime),
                             abi::load<std::int32_t>(in, abi::input::kLocalTimeStep));
            const auto fa = frames(double(a));
            const auto fc = frames(double(c));
            const auto span = frames(double(b) - double(a));
            if (!local || !fa || !fc || !span) {
                reportBadTimeBase(scope);
                return false;
            }
            // With in point 100, out point 250, position 40 and local time 70, all in frames,
            // second is 110, first is 10 and third is 150.
            frame_.second = *local + *fc;
            frame_.first = frame_.second - *fa;
            frame_.third = *span;
        }
    } else if (kind == 1) {
        // nodeTime stands before result in the condition so that it runs, and fills the record,
        // even when the layer test failed.
        result = nodeTime(nodes, shared->nodeKindFlag, shared->start, shared->length) && result;
    } else if (kind == 2) {
        std::uint8_t k = 0;
        std::int64_t start = 0, length = 0;
        if (shared->resultWord == HostTimeInfo::kQueried) {
            k = shared->nodeKindFlag;
            start = shared->start;
            length = shared->length;
        } else if (!nodeTime(nodes, k, start, length)) {
            k = nodes.searchKind();
            result = false;
        }
        const void* request = context.request();
        const auto requestStart =
            double(abi::load<std::int64_t>(request, abi::render_request::kStart));
        const auto second =
            frames(double(abi::load<std::int64_t>(request, abi::render_request::kTime)));
        // With 1000 ticks per frame, start 5000, request start 8000 and request time 12000, a
        // nonzero k gives first = 3, from the request start. A zero k gives 12 - 5 = 7, from the
        // request time.
        const auto fromStart = k ? frames(requestStart - double(start)) : frames(double(start));
        const auto third = frames(double(length));
        if (!second || !fromStart || !third)
            return false;
        frame_.second = *second;
        frame_.first = k ? *fromStart : *second - *fromStart;
        frame_.third = *third;
    }
    copyRange();
    return result;
}

// A nonzero search kind selects the third node with its media keys, otherwise the second node with
// its own start and end. start and length are set only after both reads succeed, and both become 0
// if either fails.
bool HostTimeAccess::nodeTime(HostNodeAccess& nodes, std::uint8_t& kindFlag, std::int64_t& start,
                              std::int64_t& length) {
    kindFlag = nodes.searchKind();
    const auto& keys = node_text::texts();
    const bool third = kindFlag != 0;
    const std::uint32_t node = third ? nodes.thirdNode().id : nodes.secondNode().id;
    std::int64_t s = 0, e = 0;
    if (readTimeProperty(nodes, 0, node, (third ? keys.mediaStartKey : keys.startKey).c_str(), s) &&
        readTimeProperty(nodes, 0, node, (third ? keys.mediaEndKey : keys.endKey).c_str(), e)) {
        start = s;
        // Subtracting as unsigned keeps extreme host values from causing signed overflow, which
        // would be undefined.
        length = std::int64_t(std::uint64_t(e) - std::uint64_t(s));
        return true;
    }
    start = 0;
    length = 0;
    return false;
}

bool HostTimeAccess::effectNodeTime(HostNodeAccess& nodes, std::int64_t& out) {
    if (readTimeProperty(nodes, 0, nodes.effectNode().id, node_text::texts().effectTimeKey.c_str(),
                         out))
        return true;
    out = 0;
    return false;
}

// Returns whether the read was free of error, not whether a value exists: a tolerated absence
// gives 0 and true. The callers that pass detail 0 rely on this, while the nonzero details have a
// missing value reported.
bool HostTimeAccess::readTimeProperty(HostNodeAccess& nodes, std::uint32_t detail, std::uint32_t id,
                                      const char* key, std::int64_t& out) {
    TraceScope scope("ATNT");
    const HostNodeText text = nodes.nodeProperty(id, key, detail);
    out = text.found ? parseTime(text.text) : 0;
    return text.ok;
}

// Derives the field range by scaling a copy of the frame range. It has to run after frame_ is
// complete, since it overwrites the whole of field_.
void HostTimeAccess::copyRange() {
    field_ = frame_;
    field_.timeScale *= host::kFieldFactors[0];
    field_.first *= host::kFieldFactors[1];
    field_.second *= host::kFieldFactors[2];
    field_.third *= host::kFieldFactors[3];
    // The test looks at the unscaled length, and the 1.0 is set after scaling, so both ranges get
    // exactly 1.0.
    if (std::fabs(frame_.third) < host::kThirdTimeFloor)
        frame_.third = field_.third = 1.0;
}

// The label shows the node position plus the range's second value, both in frames, counted at the
// range's own rate.
bool HostTimeAccess::fillRange(HostTimeRange& range) {
    const auto position = frames(double(position_));
    if (!position)
        return false;
    const auto tc = timecodeOf(*position + range.second, range.timeScale);
    if (!tc)
        return false;
    const std::string& separator = node_text::texts().separator;
    // Hours are not padded: 1, 2, 3 and 4 appear as 1, 02, 03 and 04 with the separator between
    // them.
    range.label = std::to_string(tc->hours) + separator + twoDigits(tc->minutes) + separator +
                  twoDigits(tc->seconds) + separator + twoDigits(tc->frames);
    return true;
}

// Runs a full query on each call and writes out only when it succeeded.
bool HostTimeAccess::queryRange(CallContext& context, HostNodeAccess& nodes, std::int32_t kind,
                                bool field, HostTimeRange& out, HostTimeInfo* shared) {
    if (!query(context, nodes, kind, shared))
        return false;
    out = field ? field_ : frame_;
    return true;
}

// Fills the record that a later kind 2 query reads, so both must use the same mode. With mode set,
// only the position and the effect node's length are stored; the other route also needs the start
// and the kind flag, and takes its length from another node.
void HostTimeAccess::loadShared(CallContext& context, HostNodeAccess& nodes, bool mode,
                                HostTimeInfo& out) {
    TraceScope scope("ATIn");
    HostTimeAccess access(mode);
    bool ok = nodes.valid();
    if (ok) {
        scope.addText("St", node_text::texts().queryKinds[1]);
        ServiceRegistry& services = context.services();
        access.timeBase_ = services.get(abi::service::kTimeBase);
        access.nodeTime_ = services.get(abi::service::kNodeTime);
        access.effectInfo_ = services.get(abi::service::kEffectInfo);
        ok = access.timeBase_ && access.nodeTime_ && access.effectInfo_ &&
             access.nodePosition(nodes, out.nodePosition);
    }
    if (ok) {
        if (mode) {
            TraceScope hostRecords("ATDT");
            ok = access.effectNodeTime(nodes, out.length);
        } else {
            ok = access.effectTime(context, nodes, 1, &out);
        }
    }
    // Written last, as the verdict on the whole record. Parts of it may be filled after a failure,
    // and kQueryFailed makes a kind 2 query ignore them and ask the host again.
    out.resultWord = ok ? HostTimeInfo::kQueried : HostTimeInfo::kQueryFailed;
}

} // namespace me
