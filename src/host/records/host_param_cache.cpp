/*
 * Asks the host for the parameter values of one call and answers lookups from them, with a copy
 * shared per effect reference as the fallback. ensureLoaded fills the shared cache first, under
 * the shared lock, then the call's own; value reads the own cache and turns to the shared one only
 * outside command-entry calls. Shared records hang in a slot of the host's reference, so a pointer
 * found there counts only when it is also in the live set.
 */
#include "host/records/host_param_cache.h"

#include "host/call_context.h"
#include "platform/never_destroyed.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <memory>
#include <set>

namespace me {

namespace {

// The lines that the reports of the count and value reads carry.
constexpr SourceLine kCountLine{467};
constexpr SourceLine kValueLine{501};

bool tolerated(std::int32_t result) {
    return result == abi::result::kHostNotFound || result == abi::result::kHostNoValue;
}

Mutex& sharedReferenceLock() {
    static NeverDestroyed<Mutex> lock; // registries use it from their own destructors at exit
    return *lock;
}

// The records the GPU set-up made and the dispose has not freed. The host owns the slot they
// are kept in; whatever else it holds (a reference whose set-up never ran) is not a record.
std::set<const SharedReferenceData*>& liveRecords() {
    static NeverDestroyed<std::set<const SharedReferenceData*>> records;
    return *records;
}

// The caller holds the lock and must overwrite the slot afterwards, because it still holds the
// freed pointer.
void freeRecordOf(void* ref) {
    if (SharedReferenceData* old = sharedReferenceData(ref)) {
        liveRecords().erase(old);
        delete old;
    }
}

} // namespace

void HostParamCache::clear() {
    entries_.clear();
    loaded_ = false;
    valid_ = false;
}

void HostParamCache::load(CallContext& context, void* ref, bool shared) {
    TraceScope scope("AGPI");
    scope.addBool("Ca", shared);
    if (!ref) {
        // A command-entry call without a reference counts as loaded but not valid, so ensureLoaded
        // does not try again.
        if (context.fromCommandEntry()) {
            loaded_ = true;
            valid_ = false;
            return;
        }
        ref = context.effectRef();
    }
    valid_ = false;
    abi::HostTable nodes = context.services().get(abi::service::kNodes);
    auto countOf = serviceFunction<abi::slot::ParamCount>(nodes);
    auto read = serviceFunction<abi::slot::ParamValue>(nodes);
    if (countOf && read) {
        std::int32_t count = -1;
        const std::int32_t result = countOf(ref, &count);
        if (result < 0 && !tolerated(result))
            (void)checkHostResult(result, kCountLine, scope); // only to report: known to fail
        if (result >= 0 && count >= 0) {
            valid_ = true;
            // Entry i + 1 is host index i + 1 of the declared layout: values past it have no
            // parameter, so a larger host count is read only that far.
            count = std::min(count, std::max(context.declaredParamCount() - 1, 0));
            // With a declared count of 5 and a host count of 9, count becomes 4 and five entries
            // are made: the marker and entries 1 to 4, filled by reads 0 to 3.
            entries_.assign(std::size_t(count) + 1, HostParamValue());
            entries_[0].setType(1);
            std::int64_t time = 0;
            if (context.fromCommandEntry()) {
                if (context.inData())
                    time = abi::load<std::int32_t>(context.inData(), abi::input::kTime);
            } else if (context.request()) {
                time = abi::load<std::int64_t>(context.request(), 0);
            }
            for (std::int32_t i = 0; i < count; ++i) {
                HostParamValue& entry = entries_[std::size_t(i) + 1];
                const std::int32_t r = read(ref, i, time, entry.data());
                if (r < 0) {
                    // The -1 makes just this entry unavailable, whatever the failed read wrote, so
                    // value can still fall back to the shared copy.
                    entry.setType(-1);
                    if (!tolerated(r))
                        (void)checkHostResult(r, kValueLine, scope); // only to report
                }
            }
        }
    }
    // Set after a failure too, so ensureLoaded does not ask the host again until clear is called.
    loaded_ = true;
}

bool HostParamCache::ensureLoaded(CallContext& context, void* ref) {
    if (!context.fromCommandEntry()) {
        // The lock stays held through the host calls, as the record must not be freed while load
        // fills it.
        ScopedLock guard = lockSharedReferences();
        if (SharedReferenceData* shared = sharedReferenceData(context.effectRef()))
            if (!shared->values.loaded())
                shared->values.load(context, nullptr, true);
    }
    if (!loaded_)
        load(context, ref, false);
    return valid_;
}

std::optional<HostParamValue> HostParamCache::value(CallContext& context,
                                                    std::int32_t index) const {
    if (index < 0)
        return std::nullopt;
    const auto i = std::size_t(index);
    if (valid_ && i < entries_.size() && entries_[i].available())
        return entries_[i];
    if (context.fromCommandEntry())
        return std::nullopt;
    // The result is copied out before the guard is released, so no caller keeps a pointer into the
    // shared record.
    ScopedLock guard = lockSharedReferences();
    const SharedReferenceData* shared = sharedReferenceData(context.effectRef());
    if (shared && shared->values.valid() && i < shared->values.entries().size() &&
        shared->values.entries()[i].available())
        return shared->values.entries()[i];
    return std::nullopt;
}

ScopedLock lockSharedReferences() {
    return sharedReferenceLock().lock();
}

SharedReferenceData* sharedReferenceData(void* ref) {
    if (!ref)
        return nullptr;
    auto* data = abi::load<SharedReferenceData*>(ref, abi::effect_ref::kPrivateData);
    // Only the pointer's value is looked up; nothing is read through it, since the slot may hold
    // something that is not a record.
    return data && liveRecords().count(data) ? data : nullptr;
}

void storeSharedReferenceData(void* ref) {
    if (!ref)
        return;
    ScopedLock guard = lockSharedReferences();
    freeRecordOf(ref);
    // The unique_ptr owns the record until the insert has succeeded, so an insert that throws does
    // not leak it.
    auto record = std::make_unique<SharedReferenceData>();
    liveRecords().insert(record.get());
    abi::store<SharedReferenceData*>(ref, abi::effect_ref::kPrivateData, record.release());
}

void releaseSharedReferenceData(void* ref) {
    if (!ref)
        return;
    ScopedLock guard = lockSharedReferences();
    freeRecordOf(ref);
    abi::store<SharedReferenceData*>(ref, abi::effect_ref::kPrivateData, nullptr);
}

} // namespace me
