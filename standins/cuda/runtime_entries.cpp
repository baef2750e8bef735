// The CUDA runtime entries of the stand-in.

#include "standin_state.h"

#include <cstring>
#include <type_traits>

using namespace me::cuda_standin;

namespace {

// checkKind gives this code for a copy kind outside the known range.
constexpr cudaError_t kInvalidMemcpyDirection = 21;

std::uintptr_t address(const void* pointer) {
    return reinterpret_cast<std::uintptr_t>(pointer);
}

// The kind is checked for range and nothing more. Where the bytes come from and go to is settled
// by State::resolve from the two addresses, so the kind never picks a path.
cudaError_t checkKind(cudaMemcpyKind kind) {
    return kind >= 0 && kind <= cudaMemcpyDefault ? cudaSuccess : kInvalidMemcpyDirection;
}

// Shared by the one-dimensional copies. Both ranges are resolved before a byte moves, so a refused
// copy leaves the destination as it was.
cudaError_t copyBytes(const State& s, void* destination, const void* source, std::size_t count) {
    // A zero count succeeds before the pointers are looked at, so null pointers are fine with it.
    if (count == 0)
        return cudaSuccess;
    // resolve takes an address it does not know for plain host memory and reports it as good, so a
    // null pointer has to be stopped here or memmove would fault on it.
    if (!destination || !source)
        return cudaErrorInvalidValue;
    // A device pointer names address space without access. The copy must go through Span::bytes,
    // where the block's contents are really mapped.
    const Span to = s.resolve(address(destination), count);
    const Span from = s.resolve(address(source), count);
    if (!to.ok || !from.ok)
        return cudaErrorInvalidValue;
    // Source and destination may overlap within one block, which memmove allows and memcpy does
    // not.
    std::memmove(to.bytes, from.bytes, count);
    return cudaSuccess;
}

// A stream argument of a runtime call: the null stream, or a stream of the current context.
bool isUsableStream(State& s, cudaStream_t stream) {
    if (!stream)
        return true;
    // Streams are keyed by handle and map to their context. An unknown handle is refused, and so
    // is a stream that belongs to a context other than the calling thread's current one.
    const auto it = s.streams.find(address(stream));
    return it != s.streams.end() && it->second == s.currentContext();
}

} // namespace

extern "C" {

// The pattern of the entries here: Call takes the state's lock and notes the arguments, injected()
// ends the call with a configured failure before any argument is checked or output written, and
// the other paths leave through finish(), which logs the result and keeps a failure for
// cudaGetLastError.
cudaError_t cudaDriverGetVersion(int* version) {
    Call call("cudaDriverGetVersion", {arg(version)});
    if (call.injected())
        return call.result();
    if (!version)
        return call.finish(cudaErrorInvalidValue);
    *version = call.state().driverVersion;
    return call.finish(cudaSuccess);
}

cudaError_t cudaRuntimeGetVersion(int* version) {
    Call call("cudaRuntimeGetVersion", {arg(version)});
    if (call.injected())
        return call.result();
    if (!version)
        return call.finish(cudaErrorInvalidValue);
    *version = call.state().runtimeVersion;
    return call.finish(cudaSuccess);
}

cudaError_t cudaGetDeviceCount(int* count) {
    Call call("cudaGetDeviceCount", {arg(count)});
    if (call.injected())
        return call.result();
    if (!count)
        return call.finish(cudaErrorInvalidValue);
    const State& s = call.state();
    *count = static_cast<int>(s.devices.size());
    // With no devices the caller gets both a written count of 0 and the configurable
    // noDeviceResult, which is cudaErrorNoDevice after a reset.
    return call.finish(s.devices.empty() ? s.noDeviceResult : cudaSuccess);
}

cudaError_t cudaGetDeviceProperties(void* properties, int device) {
    // The cast sign-extends, so device -1 shows in the call log as 0xFFFFFFFFFFFFFFFF.
    Call call("cudaGetDeviceProperties", {arg(properties), static_cast<std::uint64_t>(device)});
    if (call.injected())
        return call.result();
    const State& s = call.state();
    if (!properties)
        return call.finish(cudaErrorInvalidValue);
    // An index can be wrong in two ways: with no devices any index gives cudaErrorNoDevice, while
    // with two devices index 2 gives cudaErrorInvalidDevice.
    if (device < 0 || device >= static_cast<int>(s.devices.size()))
        return call.finish(s.devices.empty() ? cudaErrorNoDevice : cudaErrorInvalidDevice);
    const Device& d = s.devices[static_cast<std::size_t>(device)];
    // The caller's structure is known here only by byte offsets. Just the fields below are
    // written; the rest of it keeps what the caller had there.
    auto* bytes = static_cast<unsigned char*>(properties);
    // Zeroing the whole field and then copying at most kNameBytes - 1 bytes keeps the name
    // terminated even when it is cut short.
    std::memset(bytes + device_prop::kName, 0, device_prop::kNameBytes);
    std::memcpy(bytes + device_prop::kName, d.name.data(),
                std::min(d.name.size(), device_prop::kNameBytes - 1));
    store<std::size_t>(bytes, device_prop::kTotalGlobalMem, d.totalMemory);
    store<int>(bytes, device_prop::kMajor, d.major);
    store<int>(bytes, device_prop::kMinor, d.minor);
    store<std::size_t>(bytes, device_prop::kTexturePitchAlignment, d.pitchAlignment);
    return call.finish(cudaSuccess);
}

cudaError_t cudaSetDevice(int device) {
    Call call("cudaSetDevice", {static_cast<std::uint64_t>(device)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    if (s.devices.empty())
        return call.finish(cudaErrorNoDevice);
    if (device < 0 || device >= static_cast<int>(s.devices.size()))
        return call.finish(cudaErrorInvalidDevice);
    // This sets the calling thread's own choice. While the thread has a current context,
    // currentDevice() answers with that context's device instead.
    s.thread().device = device;
    return call.finish(cudaSuccess);
}

cudaError_t cudaMalloc(void** pointer, std::size_t size) {
    Call call("cudaMalloc", {arg(pointer), size});
    if (call.injected())
        return call.result();
    State& s = call.state();
    if (!pointer)
        return call.finish(cudaErrorInvalidValue);
    if (s.devices.empty())
        return call.finish(cudaErrorNoDevice);
    // The result is -1 when the current context is no longer known, or when the thread's chosen
    // index lies past the configured devices.
    const int device = s.currentDevice();
    if (device < 0)
        return call.finish(cudaErrorInvalidDevice);
    // A zero size succeeds with a null pointer and records no block; cudaFree accepts that null in
    // turn.
    if (size == 0) {
        *pointer = nullptr;
        return call.finish(cudaSuccess);
    }
    Device& d = s.devices[static_cast<std::size_t>(device)];
    // Subtracting keeps a huge size from wrapping, as used + size could. With 1000 bytes in total
    // and 900 used, a request for 200 fails because only 100 are left. This relies on used never
    // exceeding totalMemory.
    if (size > d.totalMemory - d.used)
        return call.finish(cudaErrorMemoryAllocation);
    // The address handed out and the memory behind it are two separate mappings. If the second
    // fails, the reserved addresses stay spent, as ranges are not handed out twice.
    const std::uintptr_t at = s.reserveDeviceRange(size);
    unsigned char* bytes = at ? State::mapBytes(size) : nullptr;
    if (!bytes)
        return call.finish(cudaErrorMemoryAllocation);
    // The map key must equal the block's own address, since lookups search by key and then measure
    // the offset from the block. A device block has no alias, hence the 0.
    s.deviceBlocks[at] = {false, at, 0, size, bytes, device, s.currentContext()};
    d.used += size;
    *pointer = reinterpret_cast<void*>(at);
    return call.finish(cudaSuccess);
}

cudaError_t cudaHostAlloc(void** pointer, std::size_t size, unsigned flags) {
    Call call("cudaHostAlloc", {arg(pointer), size, flags});
    if (call.injected())
        return call.result();
    State& s = call.state();
    // Only the low four flag bits are accepted, so 0x10 is refused. The accepted ones are logged
    // but change nothing in the allocation.
    if (!pointer || (flags & ~0xFu) != 0)
        return call.finish(cudaErrorInvalidValue);
    if (size == 0) {
        *pointer = nullptr;
        return call.finish(cudaSuccess);
    }
    // With distinctAlias set, the block gets a second address in the device range, so its host and
    // device pointers differ. Otherwise the alias stays 0 and one address serves both.
    const std::uintptr_t alias = s.distinctAlias ? s.reserveDeviceRange(size) : 0;
    // Memory is mapped when no alias is wanted or when one was obtained. A failed alias
    // reservation therefore ends as an allocation error below.
    unsigned char* bytes = !s.distinctAlias || alias ? State::mapBytes(size) : nullptr;
    if (!bytes)
        return call.finish(cudaErrorMemoryAllocation);
    // Unlike a device block, a pinned block is addressed by its real mapping, so host code can
    // read and write it directly.
    const std::uintptr_t at = address(bytes);
    // Host memory can be had without a usable device: the -1 of currentDevice() becomes 0. The
    // size is not charged to that device's used count.
    s.pinnedBlocks[at] = {
        true, at, alias, size, bytes, std::max(s.currentDevice(), 0), s.currentContext()};
    // This leads from the alias start back to the host start, which is how resolve finds the block
    // for an alias pointer.
    if (alias)
        s.aliases[alias] = at;
    *pointer = bytes;
    return call.finish(cudaSuccess);
}

cudaError_t cudaFree(void* pointer) {
    Call call("cudaFree", {arg(pointer)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    if (!pointer)
        return call.finish(cudaSuccess);
    // The lookup is exact, so only the start address frees a block. A pointer 16 bytes into it is
    // refused, and so is a second free, because the entry is gone by then.
    const auto it = s.deviceBlocks.find(address(pointer));
    if (it == s.deviceBlocks.end())
        return call.finish(cudaErrorInvalidValue);
    // freeBlock reads the size and device from the entry, so it has to run before the erase.
    s.freeBlock(it->second);
    s.deviceBlocks.erase(it);
    return call.finish(cudaSuccess);
}

cudaError_t cudaFreeHost(void* pointer) {
    Call call("cudaFreeHost", {arg(pointer)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    if (!pointer)
        return call.finish(cudaSuccess);
    const auto it = s.pinnedBlocks.find(address(pointer));
    if (it == s.pinnedBlocks.end())
        return call.finish(cudaErrorInvalidValue);
    // The alias must go along with its block. resolve follows an alias with pinnedBlocks.at(),
    // which throws if the block is no longer there.
    if (it->second.alias)
        s.aliases.erase(it->second.alias);
    s.freeBlock(it->second);
    s.pinnedBlocks.erase(it);
    return call.finish(cudaSuccess);
}

cudaError_t cudaMemcpy(void* destination, const void* source, std::size_t count,
                       cudaMemcpyKind kind) {
    Call call("cudaMemcpy",
              {arg(destination), arg(source), count, static_cast<std::uint64_t>(kind)});
    if (call.injected())
        return call.result();
    if (const cudaError_t bad = checkKind(kind))
        return call.finish(bad);
    return call.finish(copyBytes(call.state(), destination, source, count));
}

cudaError_t cudaMemcpyAsync(void* destination, const void* source, std::size_t count,
                            cudaMemcpyKind kind, cudaStream_t stream) {
    Call call("cudaMemcpyAsync", {arg(destination), arg(source), count,
                                  static_cast<std::uint64_t>(kind), arg(stream)});
    if (call.injected())
        return call.result();
    if (const cudaError_t bad = checkKind(kind))
        return call.finish(bad);
    // Checked ahead of the copy, so a foreign stream moves no bytes and is an error even when the
    // count is zero.
    if (!isUsableStream(call.state(), stream))
        return call.finish(cudaErrorInvalidResourceHandle);
    // Work is done at once: a later synchronisation has nothing left to wait for.
    return call.finish(copyBytes(call.state(), destination, source, count));
}

cudaError_t cudaMemcpy2D(void* destination, std::size_t destinationPitch, const void* source,
                         std::size_t sourcePitch, std::size_t width, std::size_t height,
                         cudaMemcpyKind kind) {
    Call call("cudaMemcpy2D", {arg(destination), destinationPitch, arg(source), sourcePitch, width,
                               height, static_cast<std::uint64_t>(kind)});
    if (call.injected())
        return call.result();
    if (const cudaError_t bad = checkKind(kind))
        return call.finish(bad);
    // The pitch test comes before the empty-copy test: a width of 10 with a pitch of 8 fails even
    // if the height is 0.
    if (width > destinationPitch || width > sourcePitch)
        return call.finish(cudaErrorInvalidPitchValue);
    // Past this point width is at least 1 and both pitches are no smaller, so the division below
    // cannot be by zero. It also keeps height - 1 from wrapping.
    if (width == 0 || height == 0)
        return call.finish(cudaSuccess);
    if (!destination || !source)
        return call.finish(cudaErrorInvalidValue);
    const State& s = call.state();
    // The last row needs only its width, not a full pitch. With width 100, pitch 128 and height 4
    // the range is 3 * 128 + 100 = 484 bytes, so a block without padding after its last row is
    // accepted.
    const std::size_t rows = height - 1;
    // Tested with the larger pitch, this keeps rows * pitch + width from wrapping to a small size
    // that resolve would accept.
    if (rows > (SIZE_MAX - width) / std::max(destinationPitch, sourcePitch))
        return call.finish(cudaErrorInvalidValue);
    const Span to = s.resolve(address(destination), rows * destinationPitch + width);
    const Span from = s.resolve(address(source), rows * sourcePitch + width);
    if (!to.ok || !from.ok)
        return call.finish(cudaErrorInvalidValue);
    // Copying row by row leaves the padding between width and pitch untouched in the destination.
    for (std::size_t row = 0; row < height; ++row)
        std::memmove(to.bytes + row * destinationPitch, from.bytes + row * sourcePitch, width);
    return call.finish(cudaSuccess);
}

cudaError_t cudaDeviceSynchronize() {
    Call call("cudaDeviceSynchronize", {});
    if (call.injected())
        return call.result();
    // Copies finish before their call returns, so there is nothing to wait for and only the
    // presence of a device matters.
    return call.finish(call.state().devices.empty() ? cudaErrorNoDevice : cudaSuccess);
}

cudaError_t cudaGetLastError() {
    Call call("cudaGetLastError", {});
    if (call.injected())
        return call.result();
    ThreadState& thread = call.state().thread();
    const cudaError_t last = thread.lastError;
    // finish() stores a nonzero result as the thread's last error again, so the reset has to
    // follow it; the other way round the error would never clear.
    call.finish(last);
    thread.lastError = cudaSuccess;
    return last;
}

cudaError_t cudaHostGetDevicePointer(void** devicePointer, void* hostPointer, unsigned flags) {
    Call call("cudaHostGetDevicePointer", {arg(devicePointer), arg(hostPointer), flags});
    if (call.injected())
        return call.result();
    const State& s = call.state();
    // A null or unpinned host pointer finds no block and is refused below. A pointer into the
    // middle of a block is accepted.
    const Block* block = s.pinnedBlockHolding(address(hostPointer));
    if (!devicePointer || flags != 0 || !block)
        return call.finish(cudaErrorInvalidValue);
    // The offset carries over to the device side: with a block at 0x1000 and its alias at 0x9000,
    // host pointer 0x1040 gives 0x9040.
    const std::uintptr_t offset = address(hostPointer) - block->address;
    *devicePointer =
        reinterpret_cast<void*>((block->alias ? block->alias : block->address) + offset);
    return call.finish(cudaSuccess);
}

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* object, const void* resource,
                                    const void* texture, const void* view) {
    Call call("cudaCreateTextureObject", {arg(object), arg(resource), arg(texture), arg(view)});
    if (call.injected())
        return call.result();
    State& s = call.state();
    // A resource view is not supported, so view must be null.
    if (!object || !resource || !texture || view)
        return call.finish(cudaErrorInvalidValue);
    namespace r = resource_desc;
    namespace t = texture_desc;
    // Both descriptors arrive as untyped memory and are read field by field at fixed offsets.
    CudaStandinTexture desc{};
    desc.devicePointer = load<std::uint64_t>(resource, r::kDevPtr);
    desc.channelBits = load<int>(resource, r::kChannelX);
    desc.width = load<std::uint64_t>(resource, r::kWidth);
    desc.height = load<std::uint64_t>(resource, r::kHeight);
    desc.pitchBytes = load<std::uint64_t>(resource, r::kPitchInBytes);
    desc.addressMode[0] = load<int>(texture, t::kAddressMode0);
    desc.addressMode[1] = load<int>(texture, t::kAddressMode1);
    desc.addressMode[2] = load<int>(texture, t::kAddressMode2);
    desc.filterMode = load<int>(texture, t::kFilterMode);
    desc.readMode = load<int>(texture, t::kReadMode);
    desc.normalizedCoords = load<int>(texture, t::kNormalizedCoords);

    const int bits = desc.channelBits;
    // Accepted are pitched 2D images of four float channels of equal width, 16 or 32 bits. A texel
    // then takes 4 * 32 / 8 = 16 bytes at 32 bits, so a width of 100 needs a pitch of at least
    // 1600. Dividing the pitch avoids overflow in the product. A zero pitch fails the width test
    // first, so the last division never sees it.
    bool ok = load<int>(resource, r::kResType) == cudaResourceTypePitch2D &&
              load<int>(resource, r::kChannelKind) == cudaChannelFormatKindFloat &&
              (bits == 16 || bits == 32) && load<int>(resource, r::kChannelY) == bits &&
              load<int>(resource, r::kChannelZ) == bits &&
              load<int>(resource, r::kChannelW) == bits && desc.width > 0 && desc.height > 0 &&
              desc.width <= desc.pitchBytes / (4 * static_cast<std::uint64_t>(bits) / 8) &&
              desc.height <= SIZE_MAX / desc.pitchBytes;
    for (const int mode : desc.addressMode)
        ok = ok && mode >= cudaAddressModeWrap && mode <= cudaAddressModeBorder;
    ok = ok && (desc.filterMode == cudaFilterModePoint || desc.filterMode == cudaFilterModeLinear);
    ok = ok && (desc.readMode == 0 || desc.readMode == 1);
    if (ok) {
        // The memory must be one allocation, its pitch a multiple of its device's alignment.
        const Span memory = s.resolve(desc.devicePointer, desc.pitchBytes * desc.height);
        // For plain host memory resolve reports ok with a null block, so the block has to be
        // tested too.
        ok = memory.ok && memory.block;
        if (ok) {
            const auto device = static_cast<std::size_t>(memory.block->device);
            // An alignment of 0, configured or for lack of such a device, waives the pitch check.
            const std::uint64_t alignment =
                device < s.devices.size() ? s.devices[device].pitchAlignment : 0;
            ok = alignment == 0 || desc.pitchBytes % alignment == 0;
        }
    }
    if (!ok)
        return call.finish(cudaErrorInvalidValue);
    const std::uint64_t handle = s.newHandle();
    s.textures[handle] = desc;
    *object = handle;
    return call.finish(cudaSuccess);
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t object) {
    Call call("cudaDestroyTextureObject", {object});
    if (call.injected())
        return call.result();
    // erase returns how many entries it removed, so an unknown or already destroyed handle gives 0
    // and becomes an error.
    return call.finish(call.state().textures.erase(object) ? cudaSuccess : cudaErrorInvalidValue);
}

} // extern "C"

namespace runtime_fn = me::cuda::runtime_fn;
// These checks stop the build when an entry's signature drifts from its runtime_fn type. Names
// with C linkage carry no parameter types, so a lookup by name would not notice the difference.
static_assert(std::is_same_v<decltype(&cudaDriverGetVersion), runtime_fn::DriverGetVersion>);
static_assert(std::is_same_v<decltype(&cudaRuntimeGetVersion), runtime_fn::RuntimeGetVersion>);
static_assert(std::is_same_v<decltype(&cudaGetDeviceCount), runtime_fn::GetDeviceCount>);
static_assert(std::is_same_v<decltype(&cudaGetDeviceProperties), runtime_fn::GetDeviceProperties>);
static_assert(std::is_same_v<decltype(&cudaSetDevice), runtime_fn::SetDevice>);
static_assert(std::is_same_v<decltype(&cudaMalloc), runtime_fn::Malloc>);
static_assert(std::is_same_v<decltype(&cudaHostAlloc), runtime_fn::HostAlloc>);
static_assert(std::is_same_v<decltype(&cudaFree), runtime_fn::Free>);
static_assert(std::is_same_v<decltype(&cudaFreeHost), runtime_fn::FreeHost>);
static_assert(std::is_same_v<decltype(&cudaMemcpy), runtime_fn::Memcpy>);
static_assert(std::is_same_v<decltype(&cudaMemcpyAsync), runtime_fn::MemcpyAsync>);
static_assert(std::is_same_v<decltype(&cudaMemcpy2D), runtime_fn::Memcpy2D>);
static_assert(std::is_same_v<decltype(&cudaDeviceSynchronize), runtime_fn::DeviceSynchronize>);
static_assert(std::is_same_v<decltype(&cudaGetLastError), runtime_fn::GetLastError>);
static_assert(
    std::is_same_v<decltype(&cudaHostGetDevicePointer), runtime_fn::HostGetDevicePointer>);
static_assert(std::is_same_v<decltype(&cudaCreateTextureObject), runtime_fn::CreateTextureObject>);
static_assert(
    std::is_same_v<decltype(&cudaDestroyTextureObject), runtime_fn::DestroyTextureObject>);
