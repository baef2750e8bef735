#pragma once

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/passes/core/copy_region.h"
#include "runtime/values/image_desc.h"

#include <cstdint>

namespace me {

class GpuDevice;
class OwnedMemoryRef;
class TextureHandle;
struct PassContext;

// An image description with a view of the memory that holds its pixels; owns nothing.
struct GpuImage {
    ImageDesc desc;
    MemoryRef memory;

    void init(const ImageDesc& description, const MemoryRef& pixels) {
        desc = description;
        memory = pixels;
    }
};

// The geometry a copy between two images needs.
ImageCopyView copyViewOf(const ImageDesc& desc);

// A frame image as the render path receives or delivers it: its geometry and a view of the
// pixels, in host memory, host memory the device reaches or device memory. It never owns the
// memory: the block belongs to the host or to whoever allocated it.
class ImageBuffer {
public:
    // The roles the render context gives its buffers.
    enum Kind : std::int32_t { kInput = 0, kLayerInput = 1, kOutput = 2, kMissingLayer = 3 };
    // The geometry's state word.
    enum State : std::int32_t { kReady = 0, kMarked = 1, kMissing = 2 };

    explicit ImageBuffer(std::int32_t kind) : kind(kind) {}

    bool hasMemory() const { return memory.blockHandle() != nullptr; }
    bool isEmpty() const { return !hasMemory(); }
    bool isReady() const { return hasMemory() && geometry.state == kReady; }
    bool isMarked() const { return hasMemory() && geometry.state == kMarked; }
    bool isMissing() const { return !hasMemory() || geometry.state == kMissing; }
    void setState(std::int32_t state) { geometry.state = state; }

    // The first of the pair when it holds memory, else the second (empty or not).
    static ImageBuffer& pick(ImageBuffer& first, ImageBuffer& second) {
        return first.hasMemory() ? first : second;
    }
    // 1 for an empty first buffer; else 0 when the second holds memory, 2 when it does not.
    static std::int32_t pairState(const ImageBuffer& first, const ImageBuffer& second) {
        if (!first.hasMemory())
            return 1;
        return second.hasMemory() ? 0 : 2;
    }

    void setGeometry(const ImageDesc& description);
    void bindBlock(const ImageDesc& description, void* handle, std::int32_t memoryKind,
                   GpuDevice& device);
    void bindHostMemory(const ImageDesc& description, void* data);
    // Back to the empty buffer of construction.
    void release();
    void resetMemory() { memory.releaseBlock(); }

    // The source's pixels into this buffer's layout.
    void copyFrom(PassContext& context, const ImageBuffer& source);
    // A view of the pixels in host memory: the buffer's own when it is in host memory, else a
    // copy in `scratch` (reused while large enough). False only when the scratch could not be
    // allocated.
    bool hostView(PassContext& context, GpuImage& view, OwnedMemoryRef& scratch) const;

    std::int32_t kind;
    ImageDesc geometry;
    MemoryRef memory;
};

} // namespace me
