#pragma once

#include "host/records/host_param_record.h"
#include "host/records/param_key.h"

#include <cstdint>
#include <deque>
#include <map>
#include <string_view>
#include <utility>
#include <vector>

namespace me {

class CallContext;
class TraceScope;

// Read access to one parameter record: the host's, a copy of this call, or the template (type
// -1) for a record that is missing.
class ParamRecordView {
public:
    explicit ParamRecordView(const unsigned char* bytes = nullptr)
        : bytes_(bytes ? bytes : HostParamRecord::templateRecord().data()) {}
    bool valid() const { return type() != abi::param::kTypeNone; }
    std::int32_t type() const { return get<std::int32_t>(abi::param::kType); }
    template <typename T>
    T get(std::size_t offset) const {
        return abi::load<T>(bytes_, offset);
    }
    const unsigned char* data() const { return bytes_; }

private:
    const unsigned char* bytes_;
};

// The parameter records of one command-entry call: the host's array, the copies this call
// changes, the records checked out from the host and the records built at parameter set-up.
class HostParamTable {
public:
    void init(std::uint32_t command, void* params, void* inData, void* extra);
    // The host's array is as long as the layout the plug-in declared at parameter set-up (its
    // own input included); no index at or past that length is read. Set through
    // CallContext::declareParamLayout.
    void setDeclaredCount(std::int32_t count) { declaredCount_ = count; }

    bool writable() const { return writable_; }
    bool uiMayChange() const { return uiMayChange_; }
    bool inChange() const { return inChange_; }
    bool settingUp() const { return settingUp_; }
    // Values read this call are written back, so host values may be mirrored into parameters.
    bool rereadMode() const { return writable_; }
    void beginChange();
    void endChange();

    // The copy made this call, else the host's record at the index; the template (not valid)
    // for an index outside the host's array or a null entry.
    ParamRecordView record(std::int32_t index) const;
    // A copy of the host's record, made on first use for the index; null when there is none.
    HostParamRecord* writableRecord(std::int32_t index);
    // The record checked out from the host for this call; null when the host refuses it or an
    // error is pending (nothing is then left to check in).
    const HostParamRecord* checkoutRecord(std::int32_t index);
    // Copies that differ from the host's records, in index order.
    std::vector<std::pair<std::int32_t, HostParamRecord*>> changedEntries();

    // Appends a record built from the template for a parameter; the reference stays valid for
    // the whole call.
    HostParamRecord& addRecord(std::int32_t type, const ParamKey& key, std::int32_t defFlags,
                               std::string_view name);
    const std::deque<HostParamRecord>& newRecords() const { return newRecords_; }

    void* inData() const { return inData_; }
    void* effectRef() const;

    // Writes changed values back, hands over the records of parameter set-up and checks in every
    // checked-out record (also while an error is pending: a check-in is a release).
    void applyChanges(CallContext& context);
    // Only the check-ins: what a call that failed with an exception still owes the host.
    void checkInRecords();

private:
    const unsigned char* hostRecord(std::int32_t index) const;
    void checkIn(TraceScope& scope);

    bool writable_ = false;
    bool uiMayChange_ = false;
    bool inChange_ = false;
    bool savedUiMayChange_ = false;
    bool settingUp_ = false;
    bool commandEntry_ = false;
    void* const* params_ = nullptr;
    std::int32_t declaredCount_ = 0;
    std::map<std::int32_t, HostParamRecord> checkedOut_;
    std::map<std::int32_t, HostParamRecord> modified_;
    std::deque<HostParamRecord> newRecords_;
    void* inData_ = nullptr;
};

// True when a copy differs from the host's record in flags, value (by the record's type) or the
// first 31 characters of its name.
bool paramRecordChanged(const unsigned char* copy, const unsigned char* host);

} // namespace me
