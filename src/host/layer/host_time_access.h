#pragma once

// Per-render access to the host's time base: tick rate and frame duration, the effect node's
// position, and the render's time range in a frame and a field variant, each with a timecode
// label.

#include "host/host_abi.h"
#include "host/layer/host_time_types.h"

#include <cstdint>
#include <optional>

namespace me {

class CallContext;
class HostNodeAccess;

class HostTimeAccess {
public:
    // `mode` set: the range comes from the host's records; clear: from node properties.
    explicit HostTimeAccess(bool mode) : mode_(mode) {}

    // Tick rate, frame rate and ticks per frame of the call; false when the host fails or its
    // records give no finite, positive rate.
    static bool tickRate(abi::HostTable timeBase, CallContext& context, double& frameRate,
                         double& frameDuration, std::int64_t& tickRate);
    // Whether the layer's time runs unchanged (flag 1).
    static bool layerTimeTest(abi::HostTable effectInfo, CallContext& context,
                              HostNodeAccess* nodes, std::uint8_t& flag);
    // The effect node's position in ticks (0 when the host has none).
    bool nodePosition(HostNodeAccess& nodes, std::uint64_t& out);

    // `shared`: the reference's shared time record (callback renders), or null.
    bool query(CallContext& context, HostNodeAccess& nodes, std::int32_t kind,
               HostTimeInfo* shared);
    bool queryRange(CallContext& context, HostNodeAccess& nodes, std::int32_t kind, bool field,
                    HostTimeRange& out, HostTimeInfo* shared);
    static void loadShared(CallContext& context, HostNodeAccess& nodes, bool mode,
                           HostTimeInfo& out);

    const HostTimeRange& frameRange() const { return frame_; }
    const HostTimeRange& fieldRange() const { return field_; }
    std::int64_t tickRateValue() const { return tickRate_; }
    double frameDuration() const { return frameDuration_; }
    std::uint64_t position() const { return position_; }

private:
    bool effectTime(CallContext& context, HostNodeAccess& nodes, std::int32_t kind,
                    HostTimeInfo* shared);
    bool nodeTime(HostNodeAccess& nodes, std::uint8_t& kindFlag, std::int64_t& start,
                  std::int64_t& length);
    bool effectNodeTime(HostNodeAccess& nodes, std::int64_t& out);
    bool readTimeProperty(HostNodeAccess& nodes, std::uint32_t detail, std::uint32_t id,
                          const char* key, std::int64_t& out);
    std::optional<double> frames(double ticks) const;
    void copyRange();
    bool fillRange(HostTimeRange& range);

    bool mode_;
    abi::HostTable timeBase_ = nullptr;   // 18
    abi::HostTable nodeTime_ = nullptr;   // 19
    abi::HostTable effectInfo_ = nullptr; // 9
    HostTimeRange frame_;
    HostTimeRange field_;
    std::int64_t tickRate_ = 0;
    std::uint64_t position_ = 0;
    double frameDuration_ = 0.0;
};

// Nearest whole number of frames, halves away from zero; none when the duration is not positive
// or the result is not finite.
std::optional<double> ticksToFrames(double ticks, double frameDuration);

// The timecode of a position in frames at a rate; none for a rate below one half or a position
// that is not finite.
std::optional<Timecode> timecodeOf(double position, double rate);
std::optional<TimecodeF> timecodeOfF(double position, double rate);

// The layer's source rectangle: 0 the query failed, 1 the host has none, 2 filled.
std::int32_t querySourceRect(CallContext& context, SourceRect& out);
bool querySourceRectCallback(CallContext& context, SourceRect& out);
// The third node's size properties; with `skip` set, `out` stays as it is.
bool layerSizeOf(HostNodeAccess& nodes, bool skip, NodeFacts& out);

} // namespace me
