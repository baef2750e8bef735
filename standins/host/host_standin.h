#pragma once

// The host stand-in: plays the host's side of the plug-in interface in one process. It owns the
// host records at their offsets, the HostBasicTable with per-call accounting of every service it
// hands out, the service tables (each slot programmable, every call logged), a notice recorder,
// a translation service and the parameter array. One Host is active at a time: host functions
// carry no user data, so the tables reach their Host through Host::active().

#include "host/host_abi.h"
#include "host_drawing.h"
#include "host_graph.h"

#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace me::standin {

// A zero-filled byte record accessed by offset.
class ByteRecord {
public:
    explicit ByteRecord(std::size_t size) : bytes_(size, 0) {}
    unsigned char* data() { return bytes_.data(); }
    const unsigned char* data() const { return bytes_.data(); }
    std::size_t size() const { return bytes_.size(); }
    void clear() { std::fill(bytes_.begin(), bytes_.end(), 0); }
    template <typename T>
    T get(std::size_t offset) const {
        return abi::load<T>(data(), offset);
    }
    template <typename T>
    void set(std::size_t offset, T value) {
        abi::store<T>(data(), offset, value);
    }

private:
    std::vector<unsigned char> bytes_;
};

using ParamBytes = std::array<unsigned char, abi::param::kSize>;

// A CPU image as the host hands it over: pixels and a HostImageRecord describing them.
// Rows run bottom-up unless asked otherwise, as the host stores its images.
class HostImage {
public:
    HostImage(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat,
              bool bottomUp = true);
    std::int32_t width() const { return width_; }
    std::int32_t height() const { return height_; }
    std::uint32_t pixelFormat() const { return pixelFormat_; }
    std::size_t bytesPerPixel() const;
    // Row y from the top of the picture, whatever the row order in memory.
    unsigned char* row(std::int32_t y);
    const ByteRecord& record() const { return record_; }
    ByteRecord& record() { return record_; }

private:
    std::int32_t width_;
    std::int32_t height_;
    std::uint32_t pixelFormat_;
    std::vector<unsigned char> pixels_;
    ByteRecord record_;
};

struct PluginEntries {
    abi::CommandEntryFn command = nullptr;
    abi::GetCallbackTableFn getCallbackTable = nullptr;
};

// The plug-in library opened with dlopen; stays loaded for the rest of the process.
struct LoadedPlugin {
    void* handle = nullptr;
    PluginEntries entries;
    std::string error; // empty on success
};
LoadedPlugin loadPlugin(const std::string& path);
// Loads a private copy of the library, so the plug-in starts from its load-time state even when
// the process already loaded it (a plug-in torn down stays torn down for its process).
LoadedPlugin loadPluginCopy(const std::string& path);

struct SlotCall {
    std::uint32_t table;
    std::uint32_t slot;
};

struct ServiceEvent {
    enum Kind { kAcquired, kRefused, kUnknown, kReleased, kReleaseUnknown };
    Kind kind;
    std::uint32_t id; // 0xFFFFFFFF for an unknown name
    std::uint32_t version;
};

struct Notice {
    std::int32_t kind;
    std::string title;
    std::string message;
};

// What the host saw during one call of a plug-in entry.
struct CallRecord {
    std::string what;
    std::int64_t result = 0;
    std::vector<ServiceEvent> services;
    std::vector<SlotCall> slots;

    std::vector<std::uint32_t> acquiredIds() const;
    std::vector<std::uint32_t> releasedIds() const;
    std::vector<std::uint32_t> refusedIds() const;
    // Every per-call table acquired was released exactly once, and nothing else was released.
    bool balanced() const;
    std::size_t slotCalls(std::uint32_t table, std::uint32_t slot) const;
};

// One GPU device that the host offers through its GPU service.
struct HostGpuDevice {
    std::int32_t framework = 1; // the host's codes: 1 OpenCL, 0 CUDA
    std::int32_t active = 1;    // takes part in memory queries
    // A CUDA device's handles as the host hands them over.
    std::int32_t cudaOrdinal = 0;
    void* cudaContext = nullptr;
    void* cudaStream = nullptr;
    // The answer of the memory query (entry 6) to a value; by default the value itself.
    std::function<std::uint64_t(std::uint64_t)> memoryAnswer;
};

// A block that the host's GPU or memory service handed out or took back.
struct HostMemoryEvent {
    enum Kind { kAllocated, kFreed } kind;
    std::uint32_t table; // service id
    std::uint32_t slot;
    std::int32_t device; // host device index; -1 for the memory service
    std::uint64_t size;  // 0 for a release
    void* pointer;
};

// The host's OpenCL objects: one context and queue on the first OpenCL device, made on first
// use and kept for the life of the process; null when the machine has no OpenCL device.
struct HostOpenCl {
    void* platform = nullptr; // cl_platform_id
    void* device = nullptr;   // cl_device_id
    void* context = nullptr;  // cl_context
    void* queue = nullptr;    // cl_command_queue
    std::string deviceName;
};
const HostOpenCl* hostOpenCl();

// A GPU frame the host hands a render callback: its handle is its address. Its pixels live in
// host memory, or in a buffer of the host's OpenCL context that `data` then names (a device
// frame, which `pixels` mirrors through Host::writeFrame and Host::readFrame). Every fact the
// frame services answer can be set; a field code left empty leaves the caller's preset alone.
struct HostFrame {
    HostFrame(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat);
    std::vector<unsigned char> pixels;
    void* data = nullptr;
    std::shared_ptr<void> device;                          // the OpenCL buffer of a device frame
    std::int32_t left = 0, top = 0, right = 0, bottom = 0; // bounds
    std::int32_t originX = 0, originY = 0;
    std::int32_t rowBytes = 0;
    std::uint32_t pixelFormat = 0;
    std::int32_t num = 1, den = 1;
    std::optional<std::int32_t> fieldCode;
};

// The arguments of one output-frame creation (service 0, slot 10).
struct FrameCreation {
    std::uint32_t device = 0, code = 0;
    std::int32_t width = 0, height = 0, num = 0, den = 0, fieldMode = 0;
};

struct Callbacks {
    abi::GpuSetupFn gpuSetup = nullptr;
    abi::GpuDisposeFn gpuDispose = nullptr;
    abi::NextInputFn nextInput = nullptr;
    abi::NoopFn noop = nullptr;
    abi::RenderFn render = nullptr;
};

class Host {
public:
    explicit Host(PluginEntries entries = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    static Host& active();

    // ---- What the host presents
    struct Application {
        std::uint32_t code = abi::app::kPPro;
        std::uint32_t major = 24, minor = 0, patch = 0;
        std::string language = "en_US";
    } application;
    std::map<std::string, std::string> translations; // text -> translated text
    std::vector<HostGpuDevice> gpuDevices{HostGpuDevice{}};

    // ---- Node graph, time and identity, drawing
    NodeGraph graph;
    TimeFacts time;
    DrawingRecorder& drawing() { return drawing_; }
    const DrawingRecorder& drawing() const { return drawing_; }
    // What render() and renderRequestRecord() hand the plug-in.
    struct RenderRequest {
        std::int64_t start = 0, time = 0; // ticks
        std::uint32_t level = 0;
        float scaleX = 1.0f, scaleY = 1.0f; // the inverse downsample factors
        std::uint32_t width = 1920, height = 1080;
        std::int64_t frameDuration = 10160640000LL; // ticks per frame at 25 per second
    } renderRequest;
    ByteRecord renderRequestRecord() const;
    // The extra record of a command-15 event of the given draw kind over an area.
    ByteRecord drawEventRecord(std::int32_t left, std::int32_t top, std::int32_t right,
                               std::int32_t bottom, std::uint32_t drawKind = 2) const;

    // ---- Records (rewritten from the settings above before every call)
    ByteRecord& inputRecord() { return input_; }
    ByteRecord& outputRecord() { return output_; }
    ByteRecord& effectReference() { return effectRef_; }
    void setBasicTablePresent(bool present) { basicTablePresent_ = present; }
    abi::HostTable basicTable() const;
    abi::HostTable table(std::uint32_t id) const;

    // ---- Services
    void refuse(std::uint32_t id, bool refused = true);
    bool isRefused(std::uint32_t id) const { return refused_.count(id) != 0; }

    // Replaces what a slot does; the call is still logged.
    template <typename S, typename F>
    void program(F&& function) {
        handlers_[{S::table, S::index}] =
            std::function<typename S::Signature>(std::forward<F>(function));
    }
    template <typename S>
    const std::function<typename S::Signature>* handler() const {
        auto it = handlers_.find({S::table, S::index});
        return it == handlers_.end()
                   ? nullptr
                   : std::any_cast<std::function<typename S::Signature>>(&it->second);
    }
    void noteSlotCall(std::uint32_t table, std::uint32_t slot);
    // Leaves a slot of its table empty, as a host without that function would; false puts the
    // function back.
    template <typename S>
    void removeSlot(bool removed = true) {
        static_assert(S::index < abi::kServiceTableSlots, "the slot is not in a table");
        removeSlot(S::table, S::index, removed);
    }
    void removeSlot(std::uint32_t table, std::uint32_t slot, bool removed);

    // ---- Calls of the plug-in
    const std::vector<CallRecord>& calls() const { return calls_; }
    const CallRecord& lastCall() const;
    // Host calls made while no plug-in entry runs (by code that tests call directly).
    const CallRecord& lastCallOutside() const { return outside_; }
    void clearCalls() {
        calls_.clear();
        outside_ = {};
    }

    std::int32_t command(std::uint32_t command, void* extra = nullptr,
                         void* outputBuffer = nullptr);
    std::int32_t paramChanged(std::int32_t index);
    // Command 15 with an event of the given data kind, code and parameter index; returns the
    // handled flag that the plug-in wrote, or -1 when the command failed.
    std::int64_t customUiEvent(std::uint32_t dataKind, std::uint32_t code, std::uint32_t index);
    // Command 15 with a draw event over a width x height area.
    std::int32_t drawEvent(std::int32_t width, std::int32_t height);
    std::int32_t getCallbackTable(std::int32_t startup, abi::HostFn* table, void* info);
    const Callbacks& callbacks();
    std::uint32_t gpuSetup();
    std::uint32_t gpuDispose();
    std::uint32_t nextInput(std::int32_t* index, ByteRecord* out, std::int64_t time = 0);
    std::uint32_t noop();
    std::uint32_t render(void* const* inputs = nullptr, std::uint64_t count = 0,
                         void** outputFrame = nullptr);

    // ---- Parameters: record 0 is the host's own input layer
    std::vector<ParamBytes>& params() { return params_; }
    // The array handed to the plug-in, exactly one entry per record of params().
    void** paramArray();
    void setParamInput(HostImage* image); // embeds the image record in record 0
    const std::vector<ParamBytes>& addedRecords() const { return added_; }
    const std::vector<std::pair<std::int32_t, ParamBytes>>& writes() const { return writes_; }
    int checkouts() const { return checkouts_; }
    int checkins() const { return checkins_; }
    void registerImage(HostImage* image) { images_[image->record().data()] = image; }

    // ---- GPU and memory services
    const std::vector<HostMemoryEvent>& memoryLog() const { return memoryLog_; }
    // The device record that the GPU service gives for a device index (framework, activity
    // and, for OpenCL, the host's device, queue and context).
    ByteRecord gpuDeviceRecord(std::int32_t index) const;

    // ---- GPU frames
    HostFrame& addFrame(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat);
    // A frame in a buffer of the host's OpenCL context; its data is null without OpenCL.
    HostFrame& addDeviceFrame(std::int32_t width, std::int32_t height, std::uint32_t pixelFormat);
    // A device frame's pixels to its buffer and back; false when the copy failed.
    bool writeFrame(HostFrame& frame);
    bool readFrame(HostFrame& frame);
    // Output frames made for the plug-in are device frames, as a host's GPU frames are.
    bool deviceFrames = false;
    // Forgets every frame handed out so far.
    void clearFrames() { frames_.clear(); }
    // What output creation does: make a frame (of the asked size and code), fail, or succeed
    // with the slot left empty.
    enum class Creation { kFrame, kFail, kEmptySlot } creation = Creation::kFrame;
    const std::vector<FrameCreation>& frameCreations() const { return creations_; }
    int frameDisposals() const { return disposals_; }

    // ---- Notices: the message service, and the return message of the last command
    const std::vector<Notice>& notices() const { return notices_; }
    std::string returnMessage() const;
    std::vector<std::uint32_t> pixelFormats() const { return pixelFormats_; }
    std::int32_t customUiRegistrations() const { return customUi_; }

private:
    using Tables = std::map<std::uint32_t, std::array<abi::HostFn, abi::kServiceTableSlots>>;
    static Tables& newTables();
    void installTables();
    void installDefaults();
    void installGpuDefaults();
    void installFrameDefaults();
    void installGraphDefaults();
    void installDrawingDefaults();
    void syncRecords();
    void pointToLayerUnits(ParamBytes& record) const;
    CallRecord& beginCall(std::string what);
    void endCall(std::int64_t result);

    PluginEntries entries_;
    Callbacks callbacks_;
    bool callbacksLoaded_ = false;
    ByteRecord input_{512};
    ByteRecord output_{512};
    ByteRecord effectRef_{abi::effect_ref::kSize};
    ByteRecord environment_{abi::environment::kSize};
    bool basicTablePresent_ = true;
    // Kept for the rest of the process, as a host keeps its tables: the plug-in holds on to the
    // translation table it acquired once. Their functions reach whichever host is active.
    Tables& tables_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, std::any> handlers_;
    std::map<std::pair<std::uint32_t, std::uint32_t>, abi::HostFn> removedSlots_;
    std::set<std::uint32_t> refused_;
    std::vector<CallRecord> calls_;
    bool inCall_ = false;
    CallRecord outside_;  // host calls made outside a plug-in call
    std::mutex callLock_; // calls_ and outside_ grow from the plug-in's threads too
    std::vector<ParamBytes> params_;
    std::unique_ptr<void*[]> paramPointers_;
    std::size_t paramPointerCount_ = 0;
    std::vector<ParamBytes> added_;
    std::vector<std::pair<std::int32_t, ParamBytes>> writes_;
    int checkouts_ = 0;
    int checkins_ = 0;
    std::map<const void*, HostImage*> images_;
    std::vector<Notice> notices_;
    std::vector<std::uint32_t> pixelFormats_;
    std::int32_t customUi_ = 0;
    std::vector<HostMemoryEvent> memoryLog_;
    DrawingRecorder drawing_;
    std::vector<std::unique_ptr<HostFrame>> frames_;
    std::vector<FrameCreation> creations_;
    int disposals_ = 0;

    friend struct HostAccess;
};

// Text for a service event, a parameter record and the words of an output record, as
// effect-host prints them.
std::string describeParam(std::size_t index, const ParamBytes& record);
std::string fourCharText(std::uint32_t code, bool bigEndian);
// What the plug-in drew: fills, strokes with their point counts, and the objects' accounting.
std::string describeDrawing(const DrawingRecorder& drawing);

} // namespace me::standin
