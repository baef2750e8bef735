/*
 * Creates, reads back and frees a two-dimensional OpenCL image together with its sampler. create
 * first tries to lay the image over the caller's memory block and otherwise gives it storage of
 * its own, dropping a block that was refused. The block's handle carries that outcome on to read,
 * which takes the pixels straight from the block or copies them through a staging buffer. Failures
 * of checked calls gather in the current error context, and create judges its success by that.
 */
#include "gpu/backends/opencl/opencl_texture.h"

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/sampling_modes.h"
#include "gpu/backends/devices/texture_desc.h"
#include "gpu/backends/opencl/opencl_checked.h"
#include "gpu/backends/opencl/opencl_device.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <array>

namespace me {
namespace {

// OpenCL samplers have one addressing mode for both axes, so the caller passes the X setting.
// Clamping to the edge doubles as the answer for values outside the cases.
cl_addressing_mode openClAddressing(std::int32_t setting) {
    switch (addressModeOf(setting)) {
    case AddressMode::kRepeat:
        return CL_ADDRESS_REPEAT;
    case AddressMode::kMirroredRepeat:
        return CL_ADDRESS_MIRRORED_REPEAT;
    case AddressMode::kBorder:
        return CL_ADDRESS_CLAMP; // transparent black outside an RGBA image
    case AddressMode::kClampToEdge:
        break;
    }
    return CL_ADDRESS_CLAMP_TO_EDGE;
}

cl_filter_mode openClFilter(std::int32_t setting) {
    return filterModeOf(setting) == FilterMode::kLinear ? CL_FILTER_LINEAR : CL_FILTER_NEAREST;
}

cl_sampler createSampler(OpenClDevice& device, const TextureDesc& desc, SourceLine line,
                         TraceScope& scope) {
    cl_sampler sampler = nullptr;
    (void)checkedCl(
        [&] {
            cl_int error = CL_SUCCESS;
            // CL_TRUE asks for normalised coordinates, which OpenCL requires for the two repeat
            // modes.
            sampler = openClApi().clCreateSampler(device.context(), CL_TRUE,
                                                  openClAddressing(desc.addressModeX),
                                                  openClFilter(desc.filter), &error);
            return error;
        },
        line, scope);
    return sampler;
}

} // namespace

// The answer can change during a run: create clears the device's flag when the driver refuses such
// an image, and later textures then do without a block.
bool OpenClTexture::wantsBlock(const OpenClDevice& device) {
    return device.imageFromBuffer();
}

// False can mean that an image or a sampler was made before something else failed, so release is
// still due. An unsupported pixel type returns before anything is created.
bool OpenClTexture::create(OpenClDevice& device, const TextureDesc& desc, MemoryRef& block) {
    TraceScope scope("TOCr");
    if (!supportsPixelType(desc.pixelType))
        return false;
    // Pixel type 1 is four half floats, 8 bytes a pixel; the other supported types use four
    // floats, 16 bytes.
    const cl_image_format format{CL_RGBA,
                                 cl_channel_type(desc.pixelType == 1 ? CL_HALF_FLOAT : CL_FLOAT)};
    cl_image_desc description{};
    description.image_type = CL_MEM_OBJECT_IMAGE2D;
    description.image_width = std::size_t(std::int64_t(desc.region.width));
    description.image_height = std::size_t(std::int64_t(desc.region.height));
    description.image_depth = 1;
    description.image_array_size = 1;
    OpenClApi& cl = openClApi();
    // Called directly, not through checkedCl, because a refusal here is no error yet: the image
    // with its own storage comes next.
    if (block.blockHandle() && currentErrorContext().isClear()) {
        description.image_row_pitch = desc.pitch;
        description.buffer = static_cast<cl_mem>(block.blockHandle());
        cl_int error = CL_SUCCESS;
        image_ = cl.clCreateImage(device.context(), CL_MEM_READ_WRITE, &format, &description,
                                  nullptr, &error);
        if (error == CL_SUCCESS) {
            storageKind_ = block.kind();
        } else {
            image_ = nullptr;
            // This code is taken as a refusal of the feature itself, so the device stops offering
            // it. Other errors concern this one image and leave the flag alone.
            if (error == CL_INVALID_OPERATION)
                device.clearImageFromBuffer();
            // The block has to go now: read takes a block with a handle as the image's memory, and
            // the image made below would not write to it.
            block.releaseBlock();
        }
    }
    if (!image_) {
        // The description is reused after a refusal, and OpenCL demands a row pitch of 0 for an
        // image without a buffer or host memory.
        description.image_row_pitch = 0;
        description.buffer = nullptr;
        (void)checkedCl(
            [&] {
                cl_int error = CL_SUCCESS;
                image_ = cl.clCreateImage(device.context(), CL_MEM_READ_WRITE, &format,
                                          &description, nullptr, &error);
                return error;
            },
            opencl_line::kCreateImage, scope);
        storageKind_ = kOwnStorage;
    }
    sampler_ = createSampler(device, desc, opencl_line::kCreateSampler, scope);
    return currentErrorContext().isClear();
}

// Frees the image before the block it may lie over. The handles are cleared whatever the calls
// return, so a second release does not free them again.
void OpenClTexture::release(MemoryRef& block) {
    TraceScope scope("TORl");
    OpenClApi& cl = openClApi();
    if (image_) {
        (void)checkedCl([&] { return cl.clReleaseMemObject(image_); }, opencl_line::kReleaseImage,
                        scope);
        image_ = nullptr;
        storageKind_ = kOwnStorage;
    }
    if (sampler_) {
        (void)checkedCl([&] { return cl.clReleaseSampler(sampler_); }, opencl_line::kReleaseSampler,
                        scope);
        sampler_ = nullptr;
    }
    block.releaseBlock();
}

void OpenClTexture::read(OpenClDevice& device, const TextureDesc& desc, const MemoryRef& block,
                         const MemoryRef& staging, std::uint64_t destinationPitch,
                         const MemoryRef& destination) const {
    TraceScope scope("TORd");
    OpenClApi& cl = openClApi();
    // Negative sizes count as 0 here, and the number of rows is then limited by the room in the
    // destination.
    const std::uint64_t height = std::uint64_t(std::max(desc.region.height, 0));
    const std::uint64_t rows =
        rowsThatFit(destination.size(), destinationPitch, desc.rowBytes, height);
    const std::array<std::size_t, 3> origin{0, 0, 0};
    const std::array<std::size_t, 3> pixels{std::size_t(std::max(desc.region.width, 0)),
                                            std::size_t(height), 1};
    // Rectangle copies count their width in bytes, the image copy in pixels. For 100 by 50 pixels
    // of 8 bytes with packed rows that all fit, pixels is 100, 50, 1 and bytes is 800, 50, 1.
    const std::array<std::size_t, 3> bytes{desc.rowBytes, rows, 1};
    const bool overBlock = block.blockHandle() != nullptr;
    const MemoryRef& source = overBlock ? block : staging;
    // OpenCL writes an image to a buffer without padding between rows, so staging data has
    // rowBytes as its pitch. Staging must hold the full height, 40000 bytes in the example above,
    // even when fewer rows fit the destination.
    const std::uint64_t sourcePitch = overBlock ? desc.pitch : desc.rowBytes;
    const auto sourceBlock = static_cast<cl_mem>(source.blockHandle());
    if (!overBlock)
        (void)checkedCl(
            [&] {
                // No event links this copy to the transfer below, so the two depend on a queue
                // that runs its commands in order.
                return cl.clEnqueueCopyImageToBuffer(device.queue(), image_, sourceBlock,
                                                     origin.data(), pixels.data(), 0, 0, nullptr,
                                                     nullptr);
            },
            opencl_line::kCopyImageToBuffer, scope);
    // OpenCL rejects a rectangle with a zero side, so an empty one is not sent.
    if (rows != 0) {
        if (destination.kind() == 0) {
            // A host view's address already includes its offset.
            (void)checkedCl(
                [&] {
                    return cl.clEnqueueReadBufferRect(device.queue(), sourceBlock, CL_TRUE,
                                                      origin.data(), origin.data(), bytes.data(),
                                                      sourcePitch, 0, destinationPitch, 0,
                                                      destination.data(), 0, nullptr, nullptr);
                },
                opencl_line::kReadBufferRect, scope);
        } else {
            // The first part of a rectangle's origin is in bytes, so it can carry the
            // destination's offset. This copy does not block; the clFinish below completes it
            // before read returns.
            const std::array<std::size_t, 3> destinationOrigin{destination.offset(), 0, 0};
            (void)checkedCl(
                [&] {
                    return cl.clEnqueueCopyBufferRect(
                        device.queue(), sourceBlock, static_cast<cl_mem>(destination.blockHandle()),
                        origin.data(), destinationOrigin.data(), bytes.data(), sourcePitch, 0,
                        destinationPitch, 0, 0, nullptr, nullptr);
                },
                opencl_line::kCopyBufferRect, scope);
        }
    }
    (void)checkedCl([&] { return cl.clFinish(device.queue()); }, opencl_line::kFinishTextureRead,
                    scope);
}

// An OpenCL sampler cannot be altered, so new filter or addressing settings need a new one; the
// image is left alone. Without a sampler there is nothing to replace, which also holds after a
// failed creation here.
void OpenClTexture::update(OpenClDevice& device, const TextureDesc& desc) {
    TraceScope scope("TOUp");
    if (!sampler_)
        return;
    (void)checkedCl([&] { return openClApi().clReleaseSampler(sampler_); },
                    opencl_line::kUpdateReleaseSampler, scope);
    sampler_ = createSampler(device, desc, opencl_line::kUpdateCreateSampler, scope);
}

} // namespace me
