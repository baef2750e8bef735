#pragma once

// Control interface of the CUDA stand-in: a shared library that exports the CUDA runtime and
// driver entries the plug-in loads, over host memory, and these functions, through which tests
// set it up and look at what the plug-in did. All of it works on one process-wide state.
//
// Device pointers lie in a reserved address range without access, so host code that
// dereferences one faults; the stand-in keeps their bytes in a store of its own. Handles
// (contexts, streams, modules, functions, link states, texture objects) are never reused within
// a process, also not across a reset.
//
// At load and at every reset the state takes the configuration of the environment variable
// ME_CUDA_STANDIN, items separated by ';':
//   driver=<version>                        default 13000
//   runtime=<version>                       default 13000
//   device=<name>,<MiB>,<pitch alignment>,<major>,<minor>   one per device, in ordinal order
// for example "driver=12040;device=Stand-in GPU,8192,512,8,6".

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Frees everything, forgets every log, failure and context stack (of every thread) and takes
// the configuration of ME_CUDA_STANDIN again.
void cudaStandinReset(void);

void cudaStandinSetVersions(int driverVersion, int runtimeVersion);
// Adds a device and returns its ordinal.
int cudaStandinAddDevice(const char* name, uint64_t totalMemory, uint64_t pitchAlignment, int major,
                         int minor);
// What cudaGetDeviceCount answers when there is no device: 100 (no device) unless set.
void cudaStandinSetNoDeviceResult(int result);
// Pinned memory's device pointer: the host pointer itself (0, the default) or a distinct alias
// in the device range (1).
void cudaStandinSetPinnedAlias(int distinct);

// Makes the entry `function` (its name as the plug-in loads it, "cuLinkAddData_v2") fail with
// `code` on its `onCall`-th call from now (1 is the next call), or on every call when onCall is
// 0. For the link entries and cuModuleLoadDataEx a non-null `log` is written to the caller's
// log buffer (as far as it fits) and `reportedLength`, when not 0, is what the driver reports as
// the log's length. A later failure of the same entry replaces the earlier one.
void cudaStandinFail(const char* function, int code, int onCall, const char* log,
                     uint64_t reportedLength);
void cudaStandinClearFailures(void);

enum { kCudaStandinMaxArguments = 12, kCudaStandinTextBytes = 128 };

// One call of an entry.
typedef struct CudaStandinCall {
    const char* function; // the entry's exported name; valid for the life of the library
    int argumentCount;
    uint64_t arguments[kCudaStandinMaxArguments]; // scalars and pointers as 64-bit values
    char text[kCudaStandinTextBytes];             // the name given to cuModuleGetFunction
    uint64_t thread;                              // the system's id of the calling thread
    uint64_t context;                             // the calling thread's current context
    int result;
} CudaStandinCall;

size_t cudaStandinCallCount(void);
// 0 when the index is valid (out filled), 1 otherwise.
int cudaStandinCallAt(size_t index, CudaStandinCall* out);

// One accepted kernel launch.
typedef struct CudaStandinLaunch {
    char kernel[kCudaStandinTextBytes];
    unsigned grid[3];
    unsigned block[3];
    unsigned sharedBytes;
    uint64_t stream;
    uint64_t context;
    int argumentCount;
} CudaStandinLaunch;

size_t cudaStandinLaunchCount(void);
int cudaStandinLaunchAt(size_t index, CudaStandinLaunch* out);
// Copies the bytes of one argument of a launch (as many as its declared size and `capacity`
// allow) and returns its declared size; 0 for an unknown launch or argument.
size_t cudaStandinLaunchArgument(size_t launch, int argument, void* out, size_t capacity);

// One kernel of a loaded module, in load order.
typedef struct CudaStandinKernel {
    uint64_t module;
    uint64_t context;
    char name[kCudaStandinTextBytes];
    int parameterCount;
    int target; // the sm_NN of the module's PTX
} CudaStandinKernel;

size_t cudaStandinKernelCount(void);
int cudaStandinKernelAt(size_t index, CudaStandinKernel* out);
// The declared size of a kernel's parameter; 0 when there is none.
size_t cudaStandinKernelParameterSize(size_t kernel, int parameter);

typedef struct CudaStandinLive {
    size_t deviceAllocations;
    uint64_t deviceBytes;
    size_t pinnedAllocations;
    uint64_t pinnedBytes;
    size_t textures;
    size_t contexts;
    size_t streams;
    size_t linkStates;
    size_t modules;
} CudaStandinLive;

void cudaStandinLiveObjects(CudaStandinLive* out);

// A live texture object's checked descriptors.
typedef struct CudaStandinTexture {
    uint64_t devicePointer;
    int channelBits; // bits of each of the four float channels: 16 or 32
    uint64_t width;
    uint64_t height;
    uint64_t pitchBytes;
    int addressMode[3];
    int filterMode;
    int readMode;
    int normalizedCoords;
} CudaStandinTexture;

int cudaStandinTextureOf(uint64_t object, CudaStandinTexture* out);

// Reads or writes the bytes behind a device pointer (or a pinned block or its alias); 0 on
// success, 1 when the range is not inside one allocation.
int cudaStandinReadMemory(uint64_t pointer, void* out, size_t size);
int cudaStandinWriteMemory(uint64_t pointer, const void* in, size_t size);

// The calling thread's current context (0 for none) and the depth of its context stack.
uint64_t cudaStandinCurrentContext(void);
size_t cudaStandinContextDepth(void);

#ifdef __cplusplus
}
#endif
