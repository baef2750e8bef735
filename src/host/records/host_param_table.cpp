/*
 * Collects what one command-entry call does to the host's parameter records and hands it back at
 * the end. init derives from the command what may be written; reads go to the host's array unless
 * the call has made its own copy, and edits touch only such copies. applyChanges writes the copies
 * that really differ, adds the records built at set-up and checks in what was checked out. init
 * and the declared count must both be set before host records are looked up.
 */
#include "host/records/host_param_table.h"

#include "host/call_context.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/message_translator.h"
#include "runtime/trace/trace_scope.h"

#include <cmath>
#include <cstring>

namespace me {

namespace {

bool eventMayWrite(void* extra) {
    if (!extra)
        return false;
    const auto code = abi::load<std::uint32_t>(extra, abi::event::kCode);
    return code == 2 || code == 3 || code == 10;
}

// A function of the input record's table. A record without it fails the call as a host call
// that failed would (0x80000000, module 211, the caller's line).
template <typename S>
typename S::Pointer inputFunction(void* inData, SourceLine line, TraceScope& scope) {
    auto fn = abi::slotFunction<S>(
        inData ? abi::load<abi::HostTable>(inData, abi::input::kFunctions) : nullptr);
    if (!fn)
        currentErrorContext().report(code::kWriteBackFailed, kNoDetail, module::kHostWriteBack,
                                     line, scope);
    return fn;
}

// The lines that the reports of the checkout, write, add and check-in calls carry.
constexpr SourceLine kCheckoutLine{213};
constexpr SourceLine kWriteLine{268};
constexpr SourceLine kAddLine{276};
constexpr SourceLine kCheckinLine{279};

// A failed write-back call is reported (the first one stays); the remaining calls still run.
void checkWriteBack(std::int32_t result, SourceLine line, TraceScope& scope) {
    if (result != 0)
        currentErrorContext().report(errorCodeFrom(result), kNoDetail, module::kHostWriteBack, line,
                                     scope);
}

} // namespace

void HostParamTable::init(std::uint32_t command, void* params, void* inData, void* extra) {
    // Values may be written after a parameter change or for custom UI events with codes 2, 3 or
    // 10. The two further commands below open only uiMayChange_, which is also enough for
    // applyChanges to write.
    writable_ = command == abi::command::kParamChanged ||
                (command == abi::command::kCustomUiEvent && eventMayWrite(extra));
    uiMayChange_ = writable_ || command == abi::command::kUpdateParamUi ||
                   command == abi::command::kSequenceResetup;
    settingUp_ = command == abi::command::kParamSetup;
    commandEntry_ = true;
    params_ = static_cast<void* const*>(params);
    inData_ = inData;
}

void HostParamTable::beginChange() {
    // There is one saved value, so begin and end must pair without nesting: a second begin would
    // save the false set by the first.
    savedUiMayChange_ = uiMayChange_;
    inChange_ = true;
    uiMayChange_ = false;
}

void HostParamTable::endChange() {
    uiMayChange_ = savedUiMayChange_;
    inChange_ = false;
}

void* HostParamTable::effectRef() const {
    return inData_ ? abi::load<void*>(inData_, abi::input::kEffectRef) : nullptr;
}

const unsigned char* HostParamTable::hostRecord(std::int32_t index) const {
    // declaredCount_ starts at 0, so every lookup misses until the layout is declared; with 5,
    // indexes 0 to 4 are read.
    if (!params_ || index < 0 || index >= declaredCount_)
        return nullptr;
    return static_cast<const unsigned char*>(params_[index]);
}

ParamRecordView HostParamTable::record(std::int32_t index) const {
    auto it = modified_.find(index);
    if (it != modified_.end())
        return ParamRecordView(it->second.data());
    return ParamRecordView(hostRecord(index));
}

HostParamRecord* HostParamTable::writableRecord(std::int32_t index) {
    auto it = modified_.find(index);
    if (it != modified_.end())
        return &it->second;
    const unsigned char* host = hostRecord(index);
    if (!host)
        return nullptr;
    // Starts from the host's bytes, so changedEntries later finds just the edits. Map nodes do not
    // move, so the pointer survives further copies.
    return &modified_.emplace(index, HostParamRecord::fromBytes(host)).first->second;
}

const HostParamRecord* HostParamTable::checkoutRecord(std::int32_t index) {
    TraceScope scope("ACCO");
    auto it = checkedOut_.find(index);
    // A record already checked out is returned even while an error is pending; only a new checkout
    // is refused then.
    if (it != checkedOut_.end())
        return &it->second;
    ErrorContext& errors = currentErrorContext();
    if (!errors.isClear())
        return nullptr;
    auto checkout = inputFunction<abi::slot::CheckoutParam>(inData_, kCheckoutLine, scope);
    if (!checkout)
        return nullptr;
    // The entry is made first so that the host fills it in place. A refused one is erased below,
    // or checkIn would hand back a record the host never gave.
    HostParamRecord& record = checkedOut_[index];
    std::memset(record.data(), 0, HostParamRecord::kSize);
    const std::int32_t result =
        checkout(effectRef(), index, abi::load<std::int32_t>(inData_, abi::input::kTime),
                 abi::load<std::int32_t>(inData_, abi::input::kTimeStep),
                 abi::load<std::uint32_t>(inData_, abi::input::kTimeScale), record.data());
    if (result != 0) {
        errors.report(errorCodeFrom(result), kNoDetail, module::kHostWriteBack, kCheckoutLine,
                      scope);
        checkedOut_.erase(index);
        return nullptr;
    }
    return &record;
}

bool paramRecordChanged(const unsigned char* copy, const unsigned char* host) {
    using namespace abi::param;
    auto u32At = [](const unsigned char* r, std::size_t o) {
        return abi::load<std::uint32_t>(r, o);
    };
    if (u32At(copy, kUiFlags) != u32At(host, kUiFlags) ||
        u32At(copy, kFlags) != u32At(host, kFlags))
        return true;
    // The copy's type decides which value bytes count: 32 bits for the first five cases and the
    // colour, two 32-bit words for a point, a double for a float. Other types are compared by
    // flags and name alone.
    switch (abi::load<std::int32_t>(copy, kType)) {
    case 1:
    case 2:
    case 3:
    case kTypeCheckbox:
    case kTypeChoice:
        if (u32At(copy, kValue) != u32At(host, kValue))
            return true;
        break;
    case kTypeColour:
        if (std::memcmp(copy + kValue, host + kValue, 4) != 0)
            return true;
        break;
    case kTypePoint:
        if (u32At(copy, kValue) != u32At(host, kValue) ||
            u32At(copy, kPointY) != u32At(host, kPointY))
            return true;
        break;
    case kTypeFloat: {
        const double a = abi::load<double>(copy, kValue);
        const double b = abi::load<double>(host, kValue);
        // A NaN on either side counts as a change, even when both are NaN; 0.0 and -0.0 count as
        // equal.
        if (std::isnan(a) || std::isnan(b) || a != b)
            return true;
        break;
    }
    default:
        break;
    }
    return std::strncmp(reinterpret_cast<const char*>(copy + kName),
                        reinterpret_cast<const char*>(host + kName), kNameSize - 1) != 0;
}

std::vector<std::pair<std::int32_t, HostParamRecord*>> HostParamTable::changedEntries() {
    std::vector<std::pair<std::int32_t, HostParamRecord*>> changed;
    for (auto& [index, copy] : modified_) {
        // An edit that ends up equal to the host's record drops out here and causes no write.
        const unsigned char* host = hostRecord(index);
        if (host && paramRecordChanged(copy.data(), host))
            changed.emplace_back(index, &copy);
    }
    return changed;
}

HostParamRecord& HostParamTable::addRecord(std::int32_t type, const ParamKey& key,
                                           std::int32_t defFlags, std::string_view name) {
    // A deque keeps references to its elements valid when more are appended, which a vector would
    // not.
    HostParamRecord& record = newRecords_.emplace_back();
    record.set<std::int32_t>(abi::param::kType, type);
    record.set<std::int32_t>(abi::param::kIndex, key.index());
    // Bit 0x80 turns supervision on, while 0x100 works in reverse: its absence sets the
    // no-animation flag. So 0x181 gives supervised and hidden, and 0 gives only no-animation.
    record.set<std::uint32_t>(abi::param::kFlags,
                              ((defFlags & 0x80) ? abi::param::kFlagSupervised : 0) |
                                  ((defFlags & 0x100) ? 0 : abi::param::kFlagNoAnimation));
    record.set<std::uint32_t>(abi::param::kUiFlags,
                              ((defFlags & 0x1) ? abi::param::kUiHidden : 0) |
                                  ((defFlags & 0x2) ? abi::param::kUiDisabled : 0));
    if (!name.empty())
        record.setName(messageTranslator().translateName(std::string(name), abi::param::kNameSize));
    return record;
}

void HostParamTable::applyChanges(CallContext& context) {
    TraceScope scope("ACPA");
    void* ref = effectRef();
    if ((writable_ || uiMayChange_) && !modified_.empty()) {
        abi::HostTable service = context.services().get(abi::service::kParamWrite);
        if (auto write = serviceFunction<abi::slot::WriteParam>(service)) {
            for (auto& [index, copy] : changedEntries()) {
                // The bit goes into the index field, which paramRecordChanged does not compare, so
                // it cannot make a copy look changed.
                copy->orFlags(abi::param::kIndex, abi::param::kChangedBit);
                checkWriteBack(write(ref, index, copy->data()), kWriteLine, scope);
            }
        }
    }
    // New records go to the host in the order addRecord built them, and one that is refused does
    // not stop the rest.
    if (settingUp_ && !newRecords_.empty())
        if (auto add = inputFunction<abi::slot::AddParam>(inData_, kAddLine, scope))
            for (const HostParamRecord& record : newRecords_)
                checkWriteBack(add(ref, -1, record.data()), kAddLine, scope);
    checkIn(scope);
}

void HostParamTable::checkInRecords() {
    // Returns before a trace scope is opened when no record is out, as after applyChanges, whose
    // checkIn empties the map.
    if (checkedOut_.empty())
        return;
    TraceScope scope("ACPA");
    checkIn(scope);
}

void HostParamTable::checkIn(TraceScope& scope) {
    if (!checkedOut_.empty())
        if (auto checkin = inputFunction<abi::slot::CheckinParam>(inData_, kCheckinLine, scope))
            for (auto& [index, record] : checkedOut_)
                checkWriteBack(checkin(effectRef(), record.data()), kCheckinLine, scope);
    // Emptied even when a check-in failed or its function is missing, so no record is handed back
    // twice.
    checkedOut_.clear();
}

} // namespace me
