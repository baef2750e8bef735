// Copies through the OpenCL back-end on PoCL and allocations through the GPU memory registry,
// each beside its floor measured in the same run: memcpy of the same bytes, malloc and free of
// the same size. Goals: a copy 2x its floor or less, an allocation 20x or less.
#include "gpu/backends/devices/device_cache.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "gpu/passes/core/device_memory.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace me {
namespace {

// PoCL's CPU device is the OpenCL device here.
[[maybe_unused]] const int kAcceptCpu = setenv("ME_OPENCL_ACCEPT_CPU", "1", 0);

OpenClDevice* poclDevice() {
    static DeviceCache* cache = [] {
        auto* made = new DeviceCache;
        made->enumerate();
        return made;
    }();
    return cache->openClDevices.empty()
               ? nullptr
               : dynamic_cast<OpenClDevice*>(cache->openClDevices.front().get());
}

// Frame bytes of pixel type 0 (16 bytes per pixel).
std::size_t frameBytes(const benchmark::State& state) {
    return std::size_t(state.range(0)) * std::size_t(state.range(1)) * 16;
}

void frameSizes(benchmark::internal::Benchmark* b) {
    b->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond)->UseRealTime();
}

// The floor: the bytes of a copy to the device and back, moved by memcpy.
void BM_MemcpyFloor(benchmark::State& state) {
    const std::size_t n = frameBytes(state);
    std::vector<unsigned char> host(n, 1), other(n), back(n);
    for (auto _ : state) {
        std::memcpy(other.data(), host.data(), n);
        std::memcpy(back.data(), other.data(), n);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2 * n));
}
BENCHMARK(BM_MemcpyFloor)->Apply(frameSizes);

void copyThere(benchmark::State& state, std::int32_t kind) {
    OpenClDevice* device = poclDevice();
    if (!device) {
        state.SkipWithError("no OpenCL device");
        return;
    }
    const std::size_t n = frameBytes(state);
    std::vector<unsigned char> host(n, 1), back(n);
    auto block = device->allocate(n, 0, kind);
    if (!block) {
        state.SkipWithError("no buffer");
        return;
    }
    const MemoryRef buffer(block->handle, kind, n, *device);
    for (auto _ : state) {
        device->copy(buffer, MemoryRef::host(host.data(), n), n, false);
        device->copy(MemoryRef::host(back.data(), n), buffer, n, false);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(2 * n));
    releaseOpenClMemory(*block);
}

void BM_OpenClDeviceBufferRoundTrip(benchmark::State& state) {
    copyThere(state, kDeviceMemory);
}
BENCHMARK(BM_OpenClDeviceBufferRoundTrip)->Apply(frameSizes);

void BM_OpenClMappedRoundTrip(benchmark::State& state) {
    copyThere(state, kHostVisibleMemory);
}
BENCHMARK(BM_OpenClMappedRoundTrip)->Apply(frameSizes);

constexpr std::size_t kBlockBytes = 4096;

void BM_MallocFreeFloor(benchmark::State& state) {
    for (auto _ : state) {
        void* block = std::malloc(kBlockBytes);
        benchmark::DoNotOptimize(block);
        std::free(block);
    }
}
BENCHMARK(BM_MallocFreeFloor);

void BM_RegistryHostAllocateRelease(benchmark::State& state) {
    OwnedMemoryRef block;
    const AllocOptions options = AllocOptions().reset();
    for (auto _ : state) {
        allocateDeviceMemory(nullptr, kBlockBytes, block, options);
        benchmark::DoNotOptimize(block.address());
        block.release();
    }
}
BENCHMARK(BM_RegistryHostAllocateRelease);

} // namespace
} // namespace me
