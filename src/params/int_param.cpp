/*
 * Implements whole-number sliders that the host stores as integers. init fills both ranges and
 * sets the default and the stored value alike; addToHost copies them into a record, and later
 * reads and writes go to the host's data for the current call. stored_ is set by init alone, so it
 * is what an internal slider reads and what value() falls back to when a lookup fails.
 */
#include "params/int_param.h"

#include "host/call_context.h"
#include "params/seeded_uniform.h"

namespace me {

namespace {

// The integer slider's fields of its record.
constexpr std::size_t kIntFlagA = 60;
constexpr std::size_t kIntFlagB = 92;
constexpr std::size_t kIntLow = 124;
constexpr std::size_t kIntHigh = 128;
constexpr std::size_t kIntSecondLow = 132;
constexpr std::size_t kIntSecondHigh = 136;
constexpr std::size_t kIntDefault = 140;
constexpr std::uint32_t kKindInteger = 20;

} // namespace

void IntParam::init(ParamDef* parent, const ParamKey& key, std::string_view name,
                    std::int32_t minimum, std::int32_t maximum, std::int32_t value,
                    std::int32_t flags) {
    ParamDef::init(key, kKindInteger, flags, name, parent);
    low_ = secondLow_ = minimum;
    high_ = secondHigh_ = maximum;
    default_ = stored_ = value;
}

std::int32_t IntParam::value(CallContext& context) const {
    const std::int32_t index = hostIndex();
    if (index < 0)
        return stored_;
    // Command-entry calls read their own record; the rest ask the parameter cache.
    if (context.fromCommandEntry()) {
        const ParamRecordView record = context.paramTable().record(index);
        return record.valid() ? record.get<std::int32_t>(abi::param::kValue) : stored_;
    }
    const auto cached = context.paramCache().value(context, index);
    return cached ? cached->intValue() : stored_;
}

void IntParam::writeValue(CallContext& context, std::int32_t value) const {
    // Stored as given: unlike FloatParam::setFloatValue, there is no clamp to the range.
    if (HostParamRecord* record = writableRecord(context))
        record->set<std::int32_t>(abi::param::kValue, value);
}

void IntParam::randomize(CallContext& context, std::int32_t seed) const {
    if (isInternal() || !context.paramTable().writable())
        return;
    // Uses the key's index rather than the host index, so the draw does not depend on the order of
    // registration.
    writeValue(context, seededUniform(low_, high_, seed, key().index(), 0, kNoStep));
}

void IntParam::addToHost(CallContext& context) {
    // Leaves before addRecord, which would register the key and give it a host index.
    if (isInternal())
        return;
    using namespace abi::param;
    HostParamRecord& record = addRecord(context, kTypeInteger, key());
    record.set<std::int32_t>(kValue, stored_);
    record.set<std::uint8_t>(kIntFlagA, 0);
    record.set<std::uint8_t>(kIntFlagB, 0);
    record.set<std::int32_t>(kIntLow, low_);
    record.set<std::int32_t>(kIntHigh, high_);
    record.set<std::int32_t>(kIntSecondLow, secondLow_);
    record.set<std::int32_t>(kIntSecondHigh, secondHigh_);
    record.set<std::int32_t>(kIntDefault, default_);
    if (stored_ != default_)
        record.orFlags(kFlags, kFlagNotDefault);
}

} // namespace me
