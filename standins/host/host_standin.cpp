/*
 * Plays the host for a plug-in library in one process and records what the plug-in asks for while
 * one of its entries runs. The plug-in calls host functions through the service tables; a
 * trampoline there finds the Host through gActive, logs the slot and runs its handler. In the
 * other direction, command, gpuSetup, render and their like open a CallRecord, enter the plug-in
 * and close the record with the result, mostly after refreshing the byte records the plug-in
 * reads. Load a library first and give its entries to a Host; that Host must be destroyed before
 * another is built.
 */
#include "host_standin.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <deque>
#include <dlfcn.h>
#include <filesystem>
#include <stdexcept>
#include <type_traits>
#include <unistd.h>

namespace me::standin {
namespace {

using namespace me::abi;

// Set by the Host constructor and cleared by its destructor. It is atomic because trampolines also
// read it from the plug-in's own threads.
std::atomic<Host*> gActive{nullptr};

constexpr std::int32_t kUnprogrammed = -1;

// One C function per slot: logs the call, then runs the slot's handler (or answers "not
// programmed").
template <typename S, typename Sig = typename S::Signature>
struct Trampoline;

template <typename S, typename R, typename... A>
struct Trampoline<S, R(A...)> {
    // The call is logged before the handler is looked up, so a slot without a handler still shows
    // in the call record. Such a slot does nothing for void, gives null for a pointer and -1
    // converted to R otherwise, which is 0xFFFFFFFF for a 32-bit unsigned result.
    static R call(A... args) {
        // The plug-in keeps the translation service for the process: after the host has gone
        // (an instance torn down at exit) it finds no translation.
        if constexpr (S::table == 100)
            if (!gActive.load())
                return R(0);
        Host& host = Host::active();
        host.noteSlotCall(S::table, S::index);
        if (const auto* handler = host.template handler<S>())
            return (*handler)(args...);
        if constexpr (std::is_void_v<R>)
            return;
        else if constexpr (std::is_pointer_v<R>)
            return nullptr;
        else
            return R(kUnprogrammed);
    }
};

template <typename S>
HostFn trampolineOf() {
    // The cast drops the signature so that slots of different types fit one table. A caller has to
    // cast back to the slot's own signature before calling.
    return reinterpret_cast<HostFn>(&Trampoline<S>::call);
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Images and the loader

HostImage::HostImage(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat,
                     bool bottomUp)
    : width_(width), height_(height), pixelFormat_(pixelFormat),
      pixels_(std::size_t(std::max(width, 0)) * std::size_t(std::max(height, 0)) *
              (pixelFormat == pixel::kBgra  ? 4
               : pixelFormat == pixel::kCDa ? 8
                                            : 16)),
      record_(image::kSize) {
    // Negative sizes count as 0 for the buffer, though the record keeps the numbers as given.
    // Example: a 4 x 3 kBgra image has 16 bytes a row and 48 in all; bottom-up, the record points
    // at byte 32 with row bytes -16, so row(0) is at 32, row(1) at 16 and row(2) at 0.
    const auto rowBytes = std::int32_t(std::size_t(std::max(width, 0)) * bytesPerPixel());
    unsigned char* first = pixels_.data();
    // A bottom-up image stores its top row last; the record points at the top row.
    if (bottomUp && height > 0)
        first += std::size_t(height - 1) * std::size_t(rowBytes);
    record_.set<void*>(image::kData, pixels_.empty() ? nullptr : first);
    record_.set<std::int32_t>(image::kRowBytes, bottomUp ? -rowBytes : rowBytes);
    record_.set<std::int32_t>(image::kWidth, width);
    record_.set<std::int32_t>(image::kHeight, height);
}

std::size_t HostImage::bytesPerPixel() const {
    // The constructor sizes the pixel buffer with the same choice written out again, so a new
    // format has to be added in both places or rows will not match the buffer. A code other than
    // the two named counts as 16 bytes.
    return pixelFormat_ == pixel::kBgra ? 4 : pixelFormat_ == pixel::kCDa ? 8 : 16;
}

// Works for both row orders because the stored row bytes are negative for a bottom-up image.
// Nothing checks y: it must lie in 0 to height - 1, and the image must not be empty, since its
// data pointer is then null.
unsigned char* HostImage::row(std::int32_t y) {
    auto* first = static_cast<unsigned char*>(record_.get<void*>(image::kData));
    return first + std::ptrdiff_t(y) * record_.get<std::int32_t>(image::kRowBytes);
}

LoadedPlugin loadPlugin(const std::string& path) {
    LoadedPlugin plugin;
    // RTLD_NOW resolves the library's functions here, so a missing one is reported through dlerror
    // now and not at some later call. RTLD_LOCAL keeps its symbols from being used by libraries
    // loaded afterwards.
    plugin.handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!plugin.handle) {
        plugin.error = dlerror();
        return plugin;
    }
    plugin.entries.command = reinterpret_cast<CommandEntryFn>(dlsym(plugin.handle, "commandEntry"));
    plugin.entries.getCallbackTable =
        reinterpret_cast<GetCallbackTableFn>(dlsym(plugin.handle, "getCallbackTable"));
    // The handle stays set in this case, so callers must test error, not handle, to learn whether
    // the load succeeded.
    if (!plugin.entries.command || !plugin.entries.getCallbackTable)
        plugin.error = "the library lacks commandEntry or getCallbackTable";
    return plugin;
}

LoadedPlugin loadPluginCopy(const std::string& path) {
    char copy[] = "/tmp/effect-host-plugin-XXXXXX";
    // The loader recognises a library file it already has open and would return the same mapping;
    // a new file gets its own mapping and its own static data. mkstemp also creates the file,
    // which is why the copy below has to overwrite.
    const int fd = mkstemp(copy);
    if (fd < 0)
        return {nullptr, {}, "cannot create a copy of the library"};
    close(fd);
    std::error_code error;
    std::filesystem::copy_file(path, copy, std::filesystem::copy_options::overwrite_existing,
                               error);
    LoadedPlugin plugin =
        error ? LoadedPlugin{nullptr, {}, "cannot copy the library: " + error.message()}
              : loadPlugin(copy);
    // Removal must follow the load, which needs the path. Its own failure is ignored: the result
    // was already built from the earlier value of error.
    std::filesystem::remove(copy, error); // the loaded copy stays mapped
    return plugin;
}

// ---------------------------------------------------------------------------------------------
// Call records

std::vector<std::uint32_t> CallRecord::acquiredIds() const {
    std::vector<std::uint32_t> ids;
    for (const ServiceEvent& e : services)
        if (e.kind == ServiceEvent::kAcquired)
            ids.push_back(e.id);
    return ids;
}

// Includes releases of tables that were unknown to the host, in the order they happened and with
// repeats kept.
std::vector<std::uint32_t> CallRecord::releasedIds() const {
    std::vector<std::uint32_t> ids;
    for (const ServiceEvent& e : services)
        if (e.kind == ServiceEvent::kReleased || e.kind == ServiceEvent::kReleaseUnknown)
            ids.push_back(e.id);
    return ids;
}

std::vector<std::uint32_t> CallRecord::refusedIds() const {
    std::vector<std::uint32_t> ids;
    for (const ServiceEvent& e : services)
        if (e.kind == ServiceEvent::kRefused || e.kind == ServiceEvent::kUnknown)
            ids.push_back(e.id);
    return ids;
}

bool CallRecord::balanced() const {
    // Counts open acquisitions by id. Acquire, release, release goes 1, 0, -1 and fails at once;
    // acquire, acquire, release ends at 1 and fails in the last check. Refused and unknown
    // requests handed out nothing, so they do not count.
    std::map<std::uint32_t, int> open;
    for (const ServiceEvent& e : services) {
        if (e.id == service::kTranslation.id)
            continue; // kept for the life of the process
        if (e.kind == ServiceEvent::kAcquired)
            ++open[e.id];
        else if (e.kind == ServiceEvent::kReleased && --open[e.id] < 0)
            return false;
        else if (e.kind == ServiceEvent::kReleaseUnknown)
            return false;
    }
    return std::all_of(open.begin(), open.end(), [](const auto& kv) { return kv.second == 0; });
}

std::size_t CallRecord::slotCalls(std::uint32_t table, std::uint32_t slot) const {
    return std::size_t(std::count_if(slots.begin(), slots.end(), [&](const SlotCall& c) {
        return c.table == table && c.slot == slot;
    }));
}

// ---------------------------------------------------------------------------------------------
// Host

Host::Tables& Host::newTables() {
    // A deque does not move its elements when it grows at the end, so the tables_ reference of a
    // Host and the table pointers a plug-in kept stay good when a later Host adds its own set.
    static std::deque<Tables> kept;
    return kept.emplace_back();
}

Host::Host(PluginEntries entries) : entries_(entries), tables_(newTables()) {
    Host* expected = nullptr;
    // Throwing here leaves the first host active, because the destructor, which would clear
    // gActive, does not run for an object whose constructor failed.
    if (!gActive.compare_exchange_strong(expected, this))
        throw std::logic_error("only one host stand-in may be active at a time");
    installTables();
    installDefaults();
    params_.assign(1, ParamBytes{});
    abi::store<std::int32_t>(params_[0].data(), param::kType, param::kTypeLayer);
    syncRecords();
}

Host::~Host() {
    // From here on, slots of table 100 answer zero, while a call through other slots ends in the
    // abort of active().
    gActive.store(nullptr);
}

Host& Host::active() {
    Host* host = gActive.load();
    if (!host) {
        std::fputs("host stand-in: a host function was called with no active host\n", stderr);
        std::abort();
    }
    return *host;
}

template <typename... S>
static void installSlots(std::map<std::uint32_t, std::array<HostFn, kServiceTableSlots>>& tables,
                         SlotList<S...>) {
    // Runs once for each slot type in the list. Slots with an index past the table end get no
    // entry, and places that no type names stay null, since the map zero-fills a new array.
    auto install = [&tables]<typename One>() {
        if constexpr (One::index < kServiceTableSlots)
            tables[One::table][One::index] = trampolineOf<One>();
    };
    (install.template operator()<S>(), ...);
}

void Host::installTables() {
    installSlots(tables_, slot::All{});
}

abi::HostTable Host::basicTable() const {
    return basicTablePresent_ ? table(kBasicTableId) : nullptr;
}

abi::HostTable Host::table(std::uint32_t id) const {
    auto it = tables_.find(id);
    // The pointer leads straight into the map's array, which does not move when other tables are
    // added. A slot removed or restored later therefore shows at once to a plug-in that already
    // holds the table.
    return it == tables_.end() ? nullptr : it->second.data();
}

void Host::refuse(std::uint32_t id, bool refused) {
    if (refused)
        refused_.insert(id);
    else
        refused_.erase(id);
}

void Host::removeSlot(std::uint32_t table, std::uint32_t slot, bool removed) {
    // at() throws std::out_of_range for a slot past the table end. Removing a slot twice keeps the
    // function saved the first time, as the entry is then already null; restoring one that was not
    // removed changes nothing.
    abi::HostFn& entry = tables_[table].at(slot);
    if (removed && entry)
        removedSlots_[{table, slot}] = std::exchange(entry, nullptr);
    else if (!removed && removedSlots_.count({table, slot}))
        entry = removedSlots_.extract({table, slot}).mapped();
}

void Host::noteSlotCall(std::uint32_t table, std::uint32_t slot) {
    // The plug-in's worker threads (status upkeep, stall monitor) translate texts too.
    const std::lock_guard guard(callLock_);
    (inCall_ ? calls_.back() : outside_).slots.push_back({table, slot});
}

const CallRecord& Host::lastCall() const {
    if (calls_.empty())
        throw std::logic_error("no call was made");
    // The reference holds until the next plug-in call or clearCalls(), since calls_ may move its
    // records as it grows.
    return calls_.back();
}

// The record is added before inCall_ is set, both under the lock, so a worker thread logs either
// into outside_ or into a complete record. endCall fills the last record, so no second begin may
// come between a begin and its end.
CallRecord& Host::beginCall(std::string what) {
    const std::lock_guard guard(callLock_);
    calls_.push_back({});
    calls_.back().what = std::move(what);
    inCall_ = true;
    return calls_.back();
}

void Host::endCall(std::int64_t result) {
    const std::lock_guard guard(callLock_);
    calls_.back().result = result;
    inCall_ = false;
}

void Host::syncRecords() {
    input_.set<HostTable>(input::kFunctions, table(kInputFunctionsId));
    input_.set<void*>(input::kRegisterCustomUi,
                      reinterpret_cast<void*>(trampolineOf<slot::RegisterCustomUi>()));
    input_.set<void*>(input::kEffectRef, effectRef_.data());
    input_.set<std::uint32_t>(input::kAppCode, application.code);
    // A time step of 0 marks a record not yet filled in. Values a test sets later survive as long
    // as the time step stays nonzero; setting it to 0 brings this whole group of defaults back.
    if (input_.get<std::int32_t>(input::kTimeStep) == 0) {
        input_.set<std::int32_t>(input::kTimeStep, 1);
        input_.set<std::int32_t>(input::kDuration, 250);
        input_.set<std::int32_t>(input::kLocalTimeStep, 1);
        input_.set<std::uint32_t>(input::kTimeScale, 25);
        input_.set<std::int32_t>(input::kLayerWidth, 1920);
        input_.set<std::int32_t>(input::kLayerHeight, 1080);
        for (std::size_t offset :
             {input::kDownsampleNumX, input::kDownsampleDenX, input::kDownsampleNumY,
              input::kDownsampleDenY, input::kPixelRatioNum, input::kPixelRatioDen})
            input_.set<std::int32_t>(offset, 1);
    }
    input_.set<HostTable>(input::kBasicTable, basicTable());

    environment_.set<HostTable>(environment::kUtilityTable, table(kUtilityTableId));
    effectRef_.set<void*>(effect_ref::kEnvironment, environment_.data());
    if (effectRef_.get<std::uint32_t>(effect_ref::kHostId) == 0) {
        effectRef_.set<std::uint32_t>(effect_ref::kHostId, 1);
        effectRef_.set<std::uint32_t>(effect_ref::kNodeId, 2);
    }
}

void** Host::paramArray() {
    // Exactly as long as the count says, so that a read past it is an overflow the sanitizer
    // sees; kept while the length holds, so that earlier contexts of a test still see it.
    if (paramPointerCount_ != params_.size()) {
        paramPointers_ = std::make_unique<void*[]>(params_.size());
        paramPointerCount_ = params_.size();
    }
    // Refilled on each call even when the array is kept, because adding records to params_ may
    // have moved them.
    for (std::size_t i = 0; i < params_.size(); ++i)
        paramPointers_[i] = params_[i].data();
    return paramPointers_.get();
}

void Host::setParamInput(HostImage* image) {
    // A null image leaves zeros, so the plug-in finds a null data pointer. Otherwise the record is
    // copied, not the pixels: the image must outlive its use, and later edits to its record need
    // another call here. The map key is the address inside params_[0], which changes if params_
    // reallocates.
    std::memset(params_[0].data() + param::kImage, 0, image::kSize);
    if (image) {
        std::memcpy(params_[0].data() + param::kImage, image->record().data(), image::kSize);
        images_[params_[0].data() + param::kImage] = image;
    }
}

std::string Host::returnMessage() const {
    const char* text = reinterpret_cast<const char*>(output_.data() + output::kReturnMessage);
    // strnlen bounds the read, so a message that fills the field with no terminator comes back at
    // full field size.
    return std::string(text, strnlen(text, output::kReturnMessageSize));
}

// ---- Running the plug-in

std::int32_t Host::command(std::uint32_t command, void* extra, void* outputBuffer) {
    if (!entries_.command)
        throw std::logic_error("the host has no plug-in to call");
    syncRecords();
    // Cleared so that returnMessage() shows this command's text and not one left by an earlier
    // command.
    output_.clear();
    beginCall("command " + std::to_string(command));
    const std::int32_t result =
        entries_.command(command, input_.data(), output_.data(), paramArray(), outputBuffer, extra);
    endCall(result);
    return result;
}

std::int32_t Host::paramChanged(std::int32_t index) {
    std::int32_t changed = index;
    return command(command::kParamChanged, &changed);
}

std::int64_t Host::customUiEvent(std::uint32_t dataKind, std::uint32_t code, std::uint32_t index) {
    ByteRecord data(event::kDataSize);
    data.set<std::uint32_t>(event::kDataKind, dataKind);
    // The pointer to the event data sits at an odd address, as nothing makes the host align it.
    ByteRecord dataPointer(1 + sizeof(void*));
    dataPointer.set<void*>(1, data.data());
    ByteRecord record(event::kSize);
    record.set<void*>(event::kData, dataPointer.data() + 1);
    record.set<std::uint32_t>(event::kCode, code);
    record.set<std::uint32_t>(event::kParamIndex, index);
    // Preset so that an untouched flag can be told apart: it comes back as 4294967295, which the
    // 64-bit result keeps distinct from the -1 of a failed command.
    record.set<std::uint32_t>(event::kHandled, 0xFFFFFFFF);
    if (command(command::kCustomUiEvent, record.data()) != result::kOk)
        return -1;
    return record.get<std::uint32_t>(event::kHandled);
}

std::int32_t Host::getCallbackTable(std::int32_t startup, abi::HostFn* table, void* info) {
    if (!entries_.getCallbackTable)
        throw std::logic_error("the host has no plug-in to call");
    // Opens no call record, so host calls made during this entry, when no other call is running,
    // are logged in outside_.
    return entries_.getCallbackTable(0, nullptr, startup, nullptr, table, info);
}

const Callbacks& Host::callbacks() {
    // Asked for once and then cached. Success is judged by the set-up and render entries being
    // filled, not by the returned code; after a failure the flag stays false, so the next use asks
    // again.
    if (!callbacksLoaded_) {
        HostFn table[callback_info::kCallbacks] = {};
        ByteRecord info(callback_info::kSize);
        getCallbackTable(1, table, info.data());
        callbacks_.gpuSetup = reinterpret_cast<GpuSetupFn>(table[0]);
        callbacks_.gpuDispose = reinterpret_cast<GpuDisposeFn>(table[1]);
        callbacks_.nextInput = reinterpret_cast<NextInputFn>(table[2]);
        callbacks_.noop = reinterpret_cast<NoopFn>(table[3]);
        callbacks_.render = reinterpret_cast<RenderFn>(table[4]);
        if (!callbacks_.gpuSetup || !callbacks_.render)
            throw std::runtime_error("the plug-in gave no callback table");
        callbacksLoaded_ = true;
    }
    return callbacks_;
}

std::uint32_t Host::gpuSetup() {
    // Fetched before beginCall, so that host calls made while the table is first loaded do not
    // count as part of the set-up. The other callback runners keep the same order.
    const Callbacks& cb = callbacks();
    syncRecords();
    beginCall("gpu set-up");
    const std::uint32_t result = cb.gpuSetup(effectRef_.data());
    endCall(result);
    return result;
}

std::uint32_t Host::gpuDispose() {
    const Callbacks& cb = callbacks();
    syncRecords();
    beginCall("gpu dispose");
    const std::uint32_t result = cb.gpuDispose(effectRef_.data());
    endCall(result);
    return result;
}

std::uint32_t Host::nextInput(std::int32_t* index, ByteRecord* out, std::int64_t time) {
    const Callbacks& cb = callbacks();
    syncRecords();
    ByteRecord request(next_input::kRequestSize);
    request.set<std::int64_t>(next_input::kRequestTime, time);
    beginCall("next input");
    const std::uint32_t result =
        cb.nextInput(effectRef_.data(), request.data(), index, out ? out->data() : nullptr);
    endCall(result);
    return result;
}

std::uint32_t Host::noop() {
    const Callbacks& cb = callbacks();
    beginCall("no-op");
    const std::uint32_t result = cb.noop();
    endCall(result);
    return result;
}

ByteRecord Host::renderRequestRecord() const {
    ByteRecord request(render_request::kSize);
    request.set<std::int64_t>(render_request::kStart, renderRequest.start);
    request.set<std::int64_t>(render_request::kTime, renderRequest.time);
    request.set<std::uint32_t>(render_request::kLevel, renderRequest.level);
    request.set<float>(render_request::kScaleX, renderRequest.scaleX);
    request.set<float>(render_request::kScaleY, renderRequest.scaleY);
    request.set<std::uint32_t>(render_request::kWidth, renderRequest.width);
    request.set<std::uint32_t>(render_request::kHeight, renderRequest.height);
    request.set<std::int64_t>(render_request::kFrameDuration, renderRequest.frameDuration);
    return request;
}

ByteRecord Host::drawEventRecord(std::int32_t left, std::int32_t top, std::int32_t right,
                                 std::int32_t bottom, std::uint32_t drawKind) const {
    // The first field is the event's context handle; it points, as a UI event's does, at a
    // pointer to event data, here data of no UI kind, kept past the record's own fields.
    ByteRecord record(event::kSize + sizeof(void*) + event::kDataSize);
    unsigned char* handle = record.data() + event::kSize;
    abi::store<void*>(handle, 0, handle + sizeof(void*));
    record.set<void*>(event::kData, handle);
    record.set<std::uint32_t>(event::kDrawKind, drawKind);
    // Four 32-bit values in a row: an area of 0, 0, 1920, 1080 puts 1920 at offset 8 from
    // kDrawLeft and 1080 at offset 12.
    record.set<std::int32_t>(event::kDrawLeft, left);
    record.set<std::int32_t>(event::kDrawLeft + 4, top);
    record.set<std::int32_t>(event::kDrawLeft + 8, right);
    record.set<std::int32_t>(event::kDrawLeft + 12, bottom);
    return record;
}

std::uint32_t Host::render(void* const* inputs, std::uint64_t count, void** outputFrame) {
    const Callbacks& cb = callbacks();
    syncRecords();
    // Lives only until this function returns, so the plug-in may read the request during the call
    // but not keep its address.
    ByteRecord request = renderRequestRecord();
    beginCall("gpu render");
    const std::uint32_t result =
        cb.render(effectRef_.data(), request.data(), inputs, count, outputFrame);
    endCall(result);
    return result;
}

} // namespace me::standin
