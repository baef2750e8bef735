/*
 * Keeps an image's geometry together with the view of its pixels, and copies pixels between
 * buffers or into host memory. The binding methods replace both parts at once and take the view's
 * size from the description. For a copy, the geometry is reduced to a copy view, CopyRegion
 * chooses the form, and the context moves the bytes.
 */
#include "gpu/passes/core/image_buffer.h"

#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/pass_context.h"

namespace me {

ImageCopyView copyViewOf(const ImageDesc& desc) {
    // The names shift here: the description's contentRowBytes becomes the view's rowBytes, and its
    // rowBytes becomes the pitch.
    return {desc.rect.height, desc.contentRowBytes, desc.rowBytes, desc.totalBytes};
}

void ImageBuffer::setGeometry(const ImageDesc& description) {
    geometry = description;
    memory.releaseBlock();
}

void ImageBuffer::bindBlock(const ImageDesc& description, void* handle, std::int32_t memoryKind,
                            GpuDevice& device) {
    geometry = description;
    memory.bindBlock(handle, memoryKind, description.totalBytes, device);
}

void ImageBuffer::bindHostMemory(const ImageDesc& description, void* data) {
    geometry = description;
    memory.bindHostMemory(data, description.totalBytes);
}

void ImageBuffer::release() {
    geometry.clear();
    memory.releaseBlock();
}

void ImageBuffer::copyFrom(PassContext& context, const ImageBuffer& source) {
    CopyRegion region;
    // Without forcing, images with padded rows are copied row by row, so the padding in this
    // buffer is not overwritten.
    region.forImages(copyViewOf(geometry), copyViewOf(source.geometry), false);
    context.copyMemory(memory, source.memory, region);
}

bool ImageBuffer::hostView(PassContext& context, GpuImage& view, OwnedMemoryRef& scratch) const {
    if (memory.kind() == kHostMemory) {
        view.init(geometry, memory);
        return true;
    }
    // The scratch must be plain host memory: a host view over device memory would be read
    // through a device address.
    if (!scratch.blockHandle() || scratch.kind() != kHostMemory || scratch.size() < memory.size()) {
        AllocOptions options;
        options.reset();
        if (!context.allocateMemory(memory.size(), scratch, options))
            return false;
    }
    CopyRegion region;
    // Source and destination share one geometry, so the pitches match and a single linear copy
    // brings the rows over with their padding. The same geometry then describes the scratch.
    region.forImages(copyViewOf(geometry), copyViewOf(geometry), true);
    context.copyMemory(scratch, memory, region);
    // The view refers to the scratch memory, so it holds these pixels only until the scratch is
    // released or filled again.
    view.init(geometry, scratch);
    return true;
}

} // namespace me
