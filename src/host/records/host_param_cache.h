#pragma once

#include "host/host_abi.h"
#include "platform/lock.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace me {

class CallContext;

// The host's 41-byte value of one parameter in a callback call.
class HostParamValue {
public:
    HostParamValue() { bytes_.fill(0); }
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::int32_t type() const { return abi::load<std::int32_t>(data(), abi::value::kType); }
    void setType(std::int32_t type) { abi::store<std::int32_t>(data(), abi::value::kType, type); }
    bool available() const { return type() != -1; }
    bool boolValue() const { return bytes_[abi::value::kData] != 0; }
    std::int32_t intValue() const { return abi::load<std::int32_t>(data(), abi::value::kData); }
    double doubleValue() const { return abi::load<double>(data(), abi::value::kData); }
    double pointY() const { return abi::load<double>(data(), abi::value::kPointY); }

private:
    std::array<unsigned char, abi::value::kSize> bytes_;
};

// Parameter values of a callback call, asked from the host at the call's time. Entry 0 is a
// marker; entry i + 1 is host parameter i, so a host index selects its entry directly. The
// entries end with the call's declared layout (CallContext::declareParamLayout).
class HostParamCache {
public:
    // Loads the values of `ref` (null: the call's own effect reference, or nothing in a
    // command-entry call).
    void load(CallContext& context, void* ref, bool shared);
    // Loads the reference's shared values first (callback calls), then this cache.
    bool ensureLoaded(CallContext& context, void* ref = nullptr);
    // The value of a host index: this cache's when available, else the shared one's.
    std::optional<HostParamValue> value(CallContext& context, std::int32_t index) const;

    bool loaded() const { return loaded_; }
    bool valid() const { return valid_; }
    const std::vector<HostParamValue>& entries() const { return entries_; }
    void clear();

private:
    std::vector<HostParamValue> entries_;
    bool loaded_ = false;
    bool valid_ = false;
};

// What the callbacks keep between calls in the private slot (+20) of a host effect reference,
// from its GPU set-up to its GPU dispose.
struct SharedReferenceData {
    HostParamCache values;
    struct TimeInfo {
        std::int32_t result = 0; // 2 when the shared time query succeeded, 1 when it failed
        std::uint64_t position = 0;
        bool nodeKind = false;
        std::int64_t start = 0;
        std::int64_t length = 0;
    } time;
    struct LayerSize {
        bool valid = false;
        std::int32_t width = -1;
        std::int32_t height = -1;
        float pixelRatio = -1.0f;
    } layerSize;
    struct NodeFacts {
        bool valid = false;
        std::int32_t width = 0;
        std::int32_t height = 0;
        std::int32_t kind = 0;
    } nodeFacts;
    bool loaded = false;
};

// The one lock that guards the shared data of every effect reference.
ScopedLock lockSharedReferences();
// The reference's shared data, or null when its GPU set-up failed or never ran (whatever the
// host left in the slot then). The caller holds lockSharedReferences() for as long as it uses
// the result.
SharedReferenceData* sharedReferenceData(void* ref);
// GPU set-up: a fresh record (an earlier one is freed).
void storeSharedReferenceData(void* ref);
// GPU dispose: frees the record and clears the slot.
void releaseSharedReferenceData(void* ref);

} // namespace me
