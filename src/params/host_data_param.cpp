/*
 * Describes to the host one control that the plug-in draws itself, with a fixed key and size. init
 * ties the parameter to its effect, and addToHost registers the key and appends a record marked as
 * custom UI. The record is a data block for one host application and a colour for others; once it
 * is in the table, the effect's customUiHandled flag is set.
 */
#include "params/host_data_param.h"

#include "host/call_context.h"
#include "host/layer/host_constants.h"
#include "messages/params.h"
#include "params/param_effect.h"
#include "runtime/text/localized_text.h"

namespace me {
namespace {

constexpr std::int32_t kIndex = 8022;
constexpr std::uint32_t kNameHash = 0x2d8a57ec;
// The record's definition flags: supervised.
constexpr std::int32_t kRecordFlags = 0x80;

} // namespace

const ParamKey& HostDataParam::fixedKey() {
    // The name outlives the key, which points into it.
    static const std::string kName = LocalizedText(msg::kHostDataParamName).text();
    // Built once, on the first call; the hashes are set to a constant, so they do not follow the
    // wording of the name.
    static const ParamKey kKey =
        ParamKey(kIndex, kName.c_str(), param_kind::kHostData).withNameHashes(kNameHash, kNameHash);
    return kKey;
}

void HostDataParam::init(ParamEffect& owner, ParamDef* parent) {
    ParamDef::init(fixedKey(), param_kind::kHostData, 0, fixedKey().name(), parent);
    owner_ = &owner;
}

void HostDataParam::addToHost(CallContext& context) {
    if (!owner_)
        return;
    // Must precede addRecord: the data block stores hostIndex(), which looks the key up in the
    // registry.
    registerKey(key());
    addRecord(owner_->customUiHandled, context, key(), kRecordFlags, host::kCurveControlWidth,
              host::kCurveControlHeight);
}

void HostDataParam::addRecord(std::atomic<bool>& handled, CallContext& context,
                              const ParamKey& recordKey, std::int32_t flags, std::int16_t width,
                              std::int16_t height) {
    void* in = context.inData();
    if (!context.fromCommandEntry() || !in)
        return;
    const bool dataBlock = abi::load<std::uint32_t>(in, abi::input::kAppCode) == abi::app::kPrMr;
    HostParamRecord& record = context.paramTable().addRecord(
        dataBlock ? abi::param::kTypeDataBlock : abi::param::kTypeColour, recordKey, flags, name());
    record.orFlags(abi::param::kUiFlags, abi::param::kUiCustom);
    record.set<std::int16_t>(abi::param::kUiWidth, width);
    record.set<std::int16_t>(abi::param::kUiHeight, height);
    if (dataBlock) {
        // A host index of 5 is stored as 5 in the first 16 bits, with the next 16 cleared.
        record.set<std::uint16_t>(abi::param::kValue, std::uint16_t(hostIndex()));
        record.set<std::uint16_t>(abi::param::kValue + 2, 0);
        for (std::size_t offset : {64, 72, 80})
            record.set<std::uint64_t>(offset, 0);
    } else {
        // Writes the bytes FF 00 00 00, then repeats them in the next four.
        for (std::size_t i = 0; i < 4; ++i)
            record.set<std::uint8_t>(abi::param::kValue + i, i == 0 ? 0xFF : 0);
        record.set<std::uint32_t>(abi::param::kValue + 4,
                                  record.get<std::uint32_t>(abi::param::kValue));
    }
    handled = true;
}

} // namespace me
