#pragma once

// The one state of the CUDA stand-in, behind one lock. Every entry and every control function
// holds the lock for its whole run through a Call or a Control guard.

#include "cuda_standin.h"
#include "gpu/backends/cuda/cuda_abi.h"
#include "ptx_image.h"

#include <cstdint>
#include <initializer_list>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace me::cuda_standin {

using namespace me::cuda;

struct Device {
    std::string name;
    std::uint64_t totalMemory = 0;
    std::uint64_t pitchAlignment = 0;
    int major = 0;
    int minor = 0;
    std::uint64_t used = 0; // bytes of live device allocations
};

// A device allocation (at a device address, its bytes in a store) or a pinned host block (at
// its host address, with a device alias when aliases are distinct).
struct Block {
    bool pinned = false;
    std::uintptr_t address = 0;
    std::uintptr_t alias = 0;
    std::size_t size = 0;
    unsigned char* bytes = nullptr;
    int device = 0;
    std::uint64_t context = 0;
};

// The bytes behind a pointer range; null bytes with ok for host memory the stand-in does not
// know (used as it is).
struct Span {
    bool ok = false;
    unsigned char* bytes = nullptr;
    const Block* block = nullptr;
};

struct Context {
    int device = 0;
};

// The caller's option slots of a link or module load, kept to write the driver's answers.
struct JitOptions {
    char* logBuffer = nullptr;
    void** logSizeSlot = nullptr;
    std::size_t logCapacity = 0;
    void** wallTimeSlot = nullptr;
    bool read(unsigned count, const CUjit_option* options, void** values);
    void writeLog(const std::string& text, std::uint64_t reportedLength) const;
};

struct LinkState {
    std::uint64_t context = 0;
    JitOptions options;
    PtxProgram program;
    bool hasData = false;
    std::vector<unsigned char> binary;
};

struct Module {
    std::uint64_t context = 0;
    PtxProgram program;
};

struct Function {
    std::uint64_t module = 0;
    std::size_t kernel = 0;
};

struct LaunchRecord {
    CudaStandinLaunch launch{};
    std::vector<std::vector<unsigned char>> arguments;
};

struct KernelRecord {
    CudaStandinKernel kernel{};
    std::vector<std::size_t> parameterSizes;
};

struct ThreadState {
    std::vector<std::uint64_t> contexts; // the context stack, current last
    int device = 0;                      // of cudaSetDevice
    cudaError_t lastError = 0;
};

struct Failure {
    int code = 0;
    int onCall = 0;
    int seen = 0;
    bool hasLog = false;
    std::string log;
    std::uint64_t reportedLength = 0;
};

struct State {
    std::mutex lock;
    int driverVersion = 13000;
    int runtimeVersion = 13000;
    int noDeviceResult = cudaErrorNoDevice;
    bool distinctAlias = false;
    std::vector<Device> devices;

    std::map<std::uintptr_t, Block> deviceBlocks;     // by device address
    std::map<std::uintptr_t, Block> pinnedBlocks;     // by host address
    std::map<std::uintptr_t, std::uintptr_t> aliases; // device alias -> host address
    std::map<std::uint64_t, CudaStandinTexture> textures;
    std::map<std::uint64_t, Context> contexts;
    std::map<std::uint64_t, std::uint64_t> streams; // stream -> its context
    std::map<std::uint64_t, LinkState> links;
    std::map<std::uint64_t, Module> modules;
    std::map<std::uint64_t, Function> functions;
    std::map<std::uint64_t, ThreadState> threads; // by the stand-in's own thread key
    std::map<std::string, Failure> failures;

    std::vector<CudaStandinCall> calls;
    std::vector<LaunchRecord> launches;
    std::vector<KernelRecord> kernels;
    // Binaries of destroyed link states, overwritten and kept until the next reset, so that a
    // caller that kept a binary's address instead of copying it reads garbage.
    std::vector<std::vector<unsigned char>> destroyedBinaries;

    // The calling thread's state, made on first use.
    ThreadState& thread();
    std::uint64_t currentContext();
    // The device that runtime calls of the calling thread act on; -1 when there is none.
    int currentDevice();

    std::uint64_t newHandle();
    // A fresh, never reused address range of the device range; 0 when it is used up.
    std::uintptr_t reserveDeviceRange(std::size_t size);
    bool inDeviceRange(std::uintptr_t address) const;

    // Resolves [pointer, pointer + size) to the bytes behind it. Not ok for a range that starts
    // in an allocation and runs past its end, or that lies in the device range outside every
    // allocation.
    Span resolve(std::uintptr_t pointer, std::size_t size) const;
    const Block* pinnedBlockHolding(std::uintptr_t address) const;
    // Fresh zeroed host memory, committed only where it is touched; null when none is left.
    static unsigned char* mapBytes(std::size_t size);

    void freeBlock(Block& block);
    void resetAll();
    void applyConfiguration(const char* text);
};

State& state();

// The guard of one entry call: takes the lock, applies an injected failure, and logs the call
// with its result when it ends.
class Call {
public:
    Call(const char* function, std::initializer_list<std::uint64_t> arguments);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    State& state() { return state_; }
    // The injected failure of this call, or null.
    const Failure* failure() const { return failure_; }
    // True, with the call finished with the code, when a failure was injected into this call.
    bool injected();
    int result() const { return record_.result; }
    int finish(int result);
    void addArgument(std::uint64_t value);
    void setText(const char* text);

private:
    std::unique_lock<std::mutex> guard_;
    State& state_;
    CudaStandinCall record_{};
    const Failure* failure_ = nullptr;
    Failure failureCopy_;
};

// The guard of a control function.
class Control {
public:
    Control();
    State& state() { return state_; }

private:
    State& state_;
    std::lock_guard<std::mutex> guard_;
};

template <typename T>
std::uint64_t arg(T* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

template <typename Handle>
Handle toHandle(std::uint64_t value) {
    return reinterpret_cast<Handle>(static_cast<std::uintptr_t>(value));
}

void copyText(char (&out)[kCudaStandinTextBytes], const std::string& text);

} // namespace me::cuda_standin
