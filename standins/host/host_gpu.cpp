// The host's GPU devices and GPU memory: device records with the host's own OpenCL context and
// queue, device buffers in that context, and heap blocks for the other kinds and for the
// memory service. Every block handed out or taken back is logged.

#include "host_standin.h"

#include <CL/cl.h>
#include <cstdlib>
#include <cstring>

namespace me::standin {

using namespace me::abi;

// The objects are made on the first call and shared by every later one. A failure is kept too:
// once this has returned null it does so for the rest of the process, without trying again.
const HostOpenCl* hostOpenCl() {
    static const HostOpenCl* objects = []() -> const HostOpenCl* {
        cl_platform_id platform = nullptr;
        cl_device_id device = nullptr;
        cl_uint count = 0;
        if (clGetPlatformIDs(1, &platform, &count) != CL_SUCCESS || count == 0)
            return nullptr;
        // Any device type will do, so a machine whose only OpenCL device is a CPU can still run
        // the device paths.
        if (clGetDeviceIDs(platform, CL_DEVICE_TYPE_ALL, 1, &device, nullptr) != CL_SUCCESS)
            return nullptr;
        cl_int error = CL_SUCCESS;
        cl_context context = clCreateContext(nullptr, 1, &device, nullptr, nullptr, &error);
        if (error != CL_SUCCESS)
            return nullptr;
        cl_command_queue queue = clCreateCommandQueue(context, device, 0, &error);
        if (error != CL_SUCCESS) {
            // Nothing owns the context yet, so it has to be released here before giving up.
            clReleaseContext(context);
            return nullptr;
        }
        auto* made = new HostOpenCl{platform, device, context, queue, {}};
        char name[256] = {};
        // One byte less than the zeroed buffer is offered, which keeps the name terminated. If the
        // query fails, the device name stays empty and the objects are still usable.
        if (clGetDeviceInfo(device, CL_DEVICE_NAME, sizeof name - 1, name, nullptr) == CL_SUCCESS)
            made->deviceName = name;
        return made;
    }();
    return objects;
}

// Builds on addFrame for the geometry and the host pixels, then makes `data` the OpenCL buffer.
// The host pixels remain as the copy that writeFrame sends and readFrame fills.
HostFrame& Host::addDeviceFrame(std::int32_t width, std::int32_t height,
                                std::uint32_t pixelFormat) {
    HostFrame& frame = addFrame(width, height, pixelFormat);
    // Cleared first so that each early return below leaves it null, which GpuCreateFrame turns
    // into a failure.
    frame.data = nullptr;
    const HostOpenCl* cl = hostOpenCl();
    if (!cl || frame.pixels.empty())
        return frame;
    cl_int error = CL_SUCCESS;
    cl_mem buffer = clCreateBuffer(static_cast<cl_context>(cl->context), CL_MEM_READ_WRITE,
                                   frame.pixels.size(), nullptr, &error);
    if (error != CL_SUCCESS)
        return frame;
    // `device` owns the buffer and releases it through this deleter; `data` is just a second view
    // of the same object and must not be released.
    frame.device.reset(buffer,
                       [](void* memory) { clReleaseMemObject(static_cast<cl_mem>(memory)); });
    frame.data = buffer;
    return frame;
}

// Sends the host pixels to the device buffer. The write blocks, so the pixels may be changed as
// soon as this returns. A frame without a device buffer gives false.
bool Host::writeFrame(HostFrame& frame) {
    const HostOpenCl* cl = hostOpenCl();
    return cl && frame.device &&
           clEnqueueWriteBuffer(static_cast<cl_command_queue>(cl->queue),
                                static_cast<cl_mem>(frame.device.get()), CL_TRUE, 0,
                                frame.pixels.size(), frame.pixels.data(), 0, nullptr,
                                nullptr) == CL_SUCCESS;
}

// Fetches the device buffer into the host pixels, overwriting them. The queue runs in order, so
// this blocking read also waits for work queued earlier on it, but not for work on other queues.
bool Host::readFrame(HostFrame& frame) {
    const HostOpenCl* cl = hostOpenCl();
    return cl && frame.device &&
           clEnqueueReadBuffer(static_cast<cl_command_queue>(cl->queue),
                               static_cast<cl_mem>(frame.device.get()), CL_TRUE, 0,
                               frame.pixels.size(), frame.pixels.data(), 0, nullptr,
                               nullptr) == CL_SUCCESS;
}

ByteRecord Host::gpuDeviceRecord(std::int32_t index) const {
    ByteRecord record(gpu_device::kSize);
    // An index out of range gives a record with no fields set, not an error; callers that need a
    // failure must check the index themselves.
    if (index < 0 || std::size_t(index) >= gpuDevices.size())
        return record;
    const HostGpuDevice& device = gpuDevices[std::size_t(index)];
    record.set<i32>(gpu_device::kFramework, device.framework);
    record.set<i32>(gpu_device::kActive, device.active);
    if (device.framework == gpu_device::kHostCuda) {
        record.set<i32>(gpu_device::kCudaOrdinal, device.cudaOrdinal);
        record.set<void*>(gpu_device::kCudaContext, device.cudaContext);
        record.set<void*>(gpu_device::kCudaStream, device.cudaStream);
    }
    // When OpenCL is not available the framework and active fields are still filled in, but the
    // three handles are not.
    if (device.framework == gpu_device::kHostOpenCl)
        if (const HostOpenCl* cl = hostOpenCl()) {
            record.set<void*>(gpu_device::kOpenClDevice, cl->device);
            record.set<void*>(gpu_device::kOpenClQueue, cl->queue);
            record.set<void*>(gpu_device::kOpenClContext, cl->context);
        }
    return record;
}

void Host::installGpuDefaults() {
    program<slot::GpuDeviceCount>([this](u32* count) -> i32 {
        if (!count)
            return -1;
        *count = u32(gpuDevices.size());
        return 0;
    });
    program<slot::GpuQueryDevice>([this](i32, i32 index, void* out) -> i32 {
        // gpuDeviceRecord accepts a bad index quietly, so the check here is what makes the query
        // fail. `out` must have room for kSize bytes.
        if (!out || index < 0 || std::size_t(index) >= gpuDevices.size())
            return -1;
        std::memcpy(out, gpuDeviceRecord(index).data(), gpu_device::kSize);
        return 0;
    });
    program<slot::GpuQueryMemory>([this](i32 index, u64 value, u64* out) -> i32 {
        if (!out || index < 0 || std::size_t(index) >= gpuDevices.size())
            return -1;
        // Without a programmed answer the value is echoed: asking with 1024 answers 1024.
        const HostGpuDevice& device = gpuDevices[std::size_t(index)];
        *out = device.memoryAnswer ? device.memoryAnswer(value) : value;
        return 0;
    });
    // The index is only logged. Whatever device it names, the buffer is made in the one shared
    // context.
    program<slot::GpuAllocate>([this](i32 index, u64 size, void** out) -> i32 {
        const HostOpenCl* cl = hostOpenCl();
        if (!out || !cl)
            return -1;
        cl_int error = CL_SUCCESS;
        *out = clCreateBuffer(static_cast<cl_context>(cl->context), CL_MEM_READ_WRITE, size,
                              nullptr, &error);
        if (error != CL_SUCCESS)
            return -1;
        // Reached only on success, so a failed allocation leaves no log entry.
        memoryLog_.push_back({HostMemoryEvent::kAllocated, 0, 4, index, size, *out});
        return 0;
    });
    program<slot::GpuFree>([this](i32 index, void* block) -> i32 {
        // Logged before the release is tried, so a release that fails is recorded too. The size is
        // 0 because the caller passes none.
        memoryLog_.push_back({HostMemoryEvent::kFreed, 0, 5, index, 0, block});
        return clReleaseMemObject(static_cast<cl_mem>(block)) == CL_SUCCESS ? 0 : -1;
    });
    program<slot::GpuAllocateOther>([this](i32 index, u64 size, void** out) -> i32 {
        // A size of 0 asks for one byte, since malloc(0) may return null and would then look like
        // a failure. The log keeps the size asked for.
        if (!out || !(*out = std::malloc(size ? size : 1)))
            return -1;
        memoryLog_.push_back({HostMemoryEvent::kAllocated, 0, 7, index, size, *out});
        return 0;
    });
    program<slot::GpuFreeOther>([this](i32 index, void* block) -> i32 {
        memoryLog_.push_back({HostMemoryEvent::kFreed, 0, 8, index, 0, block});
        std::free(block);
        return 0;
    });
    program<slot::MemoryAllocate>([this](u32 size) -> void* {
        void* block = std::malloc(size ? size : 1);
        // Unlike the GPU allocations this logs a failed one as well, with a null block. The index
        // is -1 because no device is involved.
        memoryLog_.push_back({HostMemoryEvent::kAllocated, 10, 6, -1, size, block});
        return block;
    });
    program<slot::MemoryReleaseText>([this](void* block) {
        // This check has to come first: releaseText frees the block itself, so going on to the
        // code below would free it twice.
        if (graph.ownsText(block)) { // a node property's text: the graph counts its release
            graph.releaseText(block);
            return;
        }
        memoryLog_.push_back({HostMemoryEvent::kFreed, 10, 11, -1, 0, block});
        std::free(block);
    });
}

} // namespace me::standin
