#include "standin_state.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <sys/mman.h>
#include <unistd.h>

namespace me::cuda_standin {
namespace {

// Address space for device pointers: reserved without access, so host code that dereferences
// a device pointer faults. Ranges are handed out once and never again.
constexpr std::size_t kDeviceRangeBytes = std::size_t(256) << 30;
// Serves both as the rounding unit of a block and as the gap behind it.
constexpr std::size_t kDeviceAlignment = 512;

// base stays fixed, while next only moves forward as ranges are handed out.
struct DeviceRange {
    std::uintptr_t base = 0;
    std::uintptr_t next = 0;
    DeviceRange() {
        void* reserved = ::mmap(nullptr, kDeviceRangeBytes, PROT_NONE,
                                MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
        if (reserved == MAP_FAILED) {
            std::fprintf(stderr, "cuda stand-in: cannot reserve the device address range\n");
            std::abort();
        }
        base = next = reinterpret_cast<std::uintptr_t>(reserved);
    }
};

DeviceRange& deviceRange() {
    // Never deleted, so it can still be used while static objects are being destroyed at exit.
    static DeviceRange* range = new DeviceRange;
    return *range;
}

std::uint64_t threadKey() {
    static std::atomic<std::uint64_t> next{1};
    // A counter is used rather than the system's thread id, which may be reused; a new thread thus
    // never inherits the state of one that has ended.
    thread_local const std::uint64_t key = next.fetch_add(1);
    return key;
}

bool isRuntimeEntry(const char* function) {
    // "cudaMalloc" passes and "cuMemAlloc" does not, so only failures of runtime entries reach
    // cudaGetLastError.
    return std::strncmp(function, "cuda", 4) == 0;
}

} // namespace

State& state() {
    static State* const instance = [] {
        auto* s = new State;
        s->applyConfiguration(std::getenv("ME_CUDA_STANDIN"));
        return s;
    }();
    return *instance;
}

ThreadState& State::thread() {
    // The entry is created on a thread's first use. resetAll clears the map, so a reference must
    // not be kept across a reset.
    return threads[threadKey()];
}

std::uint64_t State::currentContext() {
    const ThreadState& t = thread();
    // The last context on the thread's stack is the current one, and 0 means there is none.
    return t.contexts.empty() ? 0 : t.contexts.back();
}

int State::currentDevice() {
    if (const std::uint64_t context = currentContext()) {
        const auto it = contexts.find(context);
        // A context that is no longer known gives -1 and does not fall back to the thread's chosen
        // device.
        return it == contexts.end() ? -1 : it->second.device;
    }
    const int device = thread().device;
    return device < static_cast<int>(devices.size()) ? device : -1;
}

std::uint64_t State::newHandle() {
    // Never reused, also across resets: the plug-in keeps handles in process-wide tables.
    static std::uint64_t next = 0x5a000000;
    next += 0x10;
    return next;
}

// Returns 0 when the range is used up. next has no lock of its own, so callers must hold the
// state's lock.
std::uintptr_t State::reserveDeviceRange(std::size_t size) {
    DeviceRange& range = deviceRange();
    // A size of 1000 rounds up to 1024, and next moves on by 1536 with the gap. A size near the
    // maximum wraps in this sum and comes out smaller than it went in, which the next test
    // catches.
    const std::size_t rounded = (size + kDeviceAlignment - 1) / kDeviceAlignment * kDeviceAlignment;
    if (rounded < size || range.base + kDeviceRangeBytes - range.next < rounded + kDeviceAlignment)
        return 0;
    const std::uintptr_t address = range.next;
    range.next += rounded + kDeviceAlignment; // a gap, so a range past one block is in none
    return address;
}

bool State::inDeviceRange(std::uintptr_t address) const {
    const DeviceRange& range = deviceRange();
    return address >= range.base && address - range.base < kDeviceRangeBytes;
}

namespace {

// The block of `blocks` (keyed by start address) that holds `address`, or null.
const Block* blockHolding(const std::map<std::uintptr_t, Block>& blocks, std::uintptr_t address) {
    // upper_bound finds the first block that starts past the address, so only the one before it
    // can hold it. With blocks at 1000 (100 bytes) and 2000, address 1050 steps back to 1000 and
    // fits, while 1100 is in neither.
    auto it = blocks.upper_bound(address);
    if (it == blocks.begin())
        return nullptr;
    --it;
    const Block& block = it->second;
    return address - block.address < block.size ? &block : nullptr;
}

// start is the address the pointer is measured from, either the block's own or its alias. The
// pointer must already lie in the block, or the subtraction below would wrap. In a block of 1024,
// offset 1000 allows 24 bytes and refuses 25.
Span spanIn(const Block& block, std::uintptr_t start, std::uintptr_t pointer, std::size_t size) {
    const std::size_t offset = pointer - start;
    if (size > block.size - offset)
        return {};
    return {true, block.bytes + offset, &block};
}

} // namespace

// An address in the device range must lie in a device block or a pinned block's alias, or it
// fails. Outside that range a pinned block is still checked for bounds, and anything else is
// passed through as host memory with a null block and no size check.
Span State::resolve(std::uintptr_t pointer, std::size_t size) const {
    if (inDeviceRange(pointer)) {
        if (const Block* block = blockHolding(deviceBlocks, pointer))
            return spanIn(*block, block->address, pointer, size);
        auto alias = aliases.upper_bound(pointer);
        if (alias != aliases.begin()) {
            --alias;
            const Block& block = pinnedBlocks.at(alias->second);
            if (pointer - alias->first < block.size)
                return spanIn(block, alias->first, pointer, size);
        }
        return {};
    }
    if (const Block* block = blockHolding(pinnedBlocks, pointer))
        return spanIn(*block, block->address, pointer, size);
    return {true, reinterpret_cast<unsigned char*>(pointer), nullptr};
}

const Block* State::pinnedBlockHolding(std::uintptr_t address) const {
    return blockHolding(pinnedBlocks, address);
}

// The pages start zeroed and take up memory only once touched, so a large block costs little until
// used. A size of 0 makes mmap fail and gives null.
unsigned char* State::mapBytes(std::size_t size) {
    void* bytes = ::mmap(nullptr, size, PROT_READ | PROT_WRITE,
                         MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    return bytes == MAP_FAILED ? nullptr : static_cast<unsigned char*>(bytes);
}

// Unmaps the memory and gives a device block's size back to its device; the map entry is left for
// the caller to remove.
void State::freeBlock(Block& block) {
    if (block.size)
        ::munmap(block.bytes, block.size);
    if (!block.pinned && block.device < static_cast<int>(devices.size()))
        devices[static_cast<std::size_t>(block.device)].used -= block.size;
}

void State::resetAll() {
    // Blocks go first, because freeBlock still needs the device list that is cleared further down.
    for (auto& [address, block] : deviceBlocks)
        freeBlock(block);
    for (auto& [address, block] : pinnedBlocks)
        freeBlock(block);
    deviceBlocks.clear();
    pinnedBlocks.clear();
    aliases.clear();
    textures.clear();
    contexts.clear();
    streams.clear();
    links.clear();
    modules.clear();
    functions.clear();
    threads.clear();
    failures.clear();
    calls.clear();
    launches.clear();
    kernels.clear();
    destroyedBinaries.clear();
    devices.clear();
    driverVersion = runtimeVersion = 13000;
    noDeviceResult = cudaErrorNoDevice;
    distinctAlias = false;
    // Applied last, over the defaults just set. The address range and the handle counter carry on,
    // so old pointers and handles do not come back.
    applyConfiguration(std::getenv("ME_CUDA_STANDIN"));
}

void State::applyConfiguration(const char* text) {
    if (!text)
        return;
    std::stringstream items(text);
    std::string item;
    while (std::getline(items, item, ';')) {
        if (item.empty())
            continue;
        const std::size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        if (key == "driver") {
            driverVersion = std::atoi(value.c_str());
        } else if (key == "runtime") {
            runtimeVersion = std::atoi(value.c_str());
        } else if (key == "device") {
            std::vector<std::string> fields;
            std::stringstream parts(value);
            for (std::string field; std::getline(parts, field, ',');)
                fields.push_back(field);
            if (fields.size() != 5) {
                std::fprintf(stderr, "cuda stand-in: ignoring device '%s'\n", value.c_str());
                continue;
            }
            // The second field is in MiB: 8192 shifted by 20 gives 8589934592 bytes. Each device
            // item adds another device, numbered in order of appearance.
            devices.push_back({fields[0], std::strtoull(fields[1].c_str(), nullptr, 10) << 20,
                               std::strtoull(fields[2].c_str(), nullptr, 10),
                               std::atoi(fields[3].c_str()), std::atoi(fields[4].c_str()), 0});
        } else {
            std::fprintf(stderr, "cuda stand-in: ignoring '%s'\n", item.c_str());
        }
    }
}

// Keeps pointers into the caller's values array, which must therefore still exist when writeLog
// runs. Options not listed here are ignored.
bool JitOptions::read(unsigned count, const CUjit_option* options, void** values) {
    if (count && (!options || !values))
        return false;
    for (unsigned i = 0; i < count; ++i) {
        switch (options[i]) {
        case CU_JIT_ERROR_LOG_BUFFER:
            logBuffer = static_cast<char*>(values[i]);
            break;
        case CU_JIT_ERROR_LOG_BUFFER_SIZE_BYTES:
            logSizeSlot = &values[i];
            // The capacity is passed as the pointer value itself, and the same slot later receives
            // the log length.
            logCapacity = reinterpret_cast<std::uintptr_t>(values[i]);
            break;
        case CU_JIT_WALL_TIME:
            wallTimeSlot = &values[i];
            break;
        default:
            break;
        }
    }
    return true;
}

void JitOptions::writeLog(const std::string& text, std::uint64_t reportedLength) const {
    std::size_t written = 0;
    if (logBuffer && logCapacity) {
        // One byte is kept for the terminator: with capacity 8, a text of 10 characters is cut to
        // 7. The slot then reports 7 unless the caller gives a nonzero reportedLength.
        written = std::min(text.size(), logCapacity - 1);
        std::memcpy(logBuffer, text.data(), written);
        logBuffer[written] = '\0';
    }
    if (logSizeSlot)
        *logSizeSlot = reinterpret_cast<void*>(
            static_cast<std::uintptr_t>(reportedLength ? reportedLength : written));
}

Call::Call(const char* function, std::initializer_list<std::uint64_t> arguments)
    : guard_(cuda_standin::state().lock), state_(cuda_standin::state()) {
    record_.function = function;
    for (const std::uint64_t value : arguments)
        addArgument(value);
    record_.thread = static_cast<std::uint64_t>(::gettid());
    record_.context = state_.currentContext();
    const auto it = state_.failures.find(function);
    if (it == state_.failures.end())
        return;
    Failure& failure = it->second;
    ++failure.seen;
    // onCall 0 fails every call of this function. With onCall 3 the first two calls pass, the
    // third fails, and the entry is then removed.
    if (failure.onCall != 0 && failure.seen != failure.onCall)
        return;
    // A copy is kept because the map entry may be erased just below.
    failureCopy_ = failure;
    failure_ = &failureCopy_;
    if (failure.onCall != 0)
        state_.failures.erase(it);
}

Call::~Call() = default;

bool Call::injected() {
    if (!failure_)
        return false;
    finish(failure_->code);
    return true;
}

// Each use appends a record, so an entry should reach it once per call. A zero result leaves an
// earlier lastError in place. After 1048576 records new ones are dropped and the oldest stay.
int Call::finish(int result) {
    record_.result = result;
    if (result != 0 && isRuntimeEntry(record_.function))
        state_.thread().lastError = result;
    // The log is bounded so that a long run of effect-host does not grow without end.
    if (state_.calls.size() < (std::size_t(1) << 20))
        state_.calls.push_back(record_);
    return result;
}

void Call::addArgument(std::uint64_t value) {
    // Arguments beyond the record's capacity are dropped without an error.
    if (record_.argumentCount < kCudaStandinMaxArguments)
        record_.arguments[record_.argumentCount++] = value;
}

void Call::setText(const char* text) {
    copyText(record_.text, text ? text : "");
}

// Takes the same lock as a Call but leaves no record in the log.
Control::Control() : state_(cuda_standin::state()), guard_(state_.lock) {}

void copyText(char (&out)[kCudaStandinTextBytes], const std::string& text) {
    const std::size_t n = std::min(text.size(), sizeof out - 1);
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

} // namespace me::cuda_standin
