#pragma once

#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/alloc_options.h"
#include "gpu/passes/core/copy_region.h"
#include "gpu/passes/core/image_buffer.h"
#include "gpu/passes/core/owned_memory_ref.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace me {

class ShaderDescriptor;
class ShaderTable;

// The frame's output settings as the host gives them, and the pixel type derived from them.
struct OutputSettings {
    bool flag = false;
    float scale = 1.0f;
    std::int32_t valueA = 1; // host values copied with the output geometry
    std::int32_t valueB = 1;
    std::int32_t firstMode = 0; // the host's pixel type (0, 1, 2)
    // The pixel type of the frame's device images (0 or 1): 0 when the third mode is 2 or 3,
    // else the first mode with 2 mapped to 1.
    std::int32_t derivedMode = 0;
    std::int32_t thirdMode = 0;

    static std::int32_t deriveMode(std::int32_t firstMode, std::int32_t thirdMode) {
        if (thirdMode == 2 || thirdMode == 3)
            return 0;
        return firstMode == 2 ? 1 : firstMode;
    }
};

struct PixelPosition {
    std::int32_t x = 0;
    std::int32_t y = 0;
};

// What the passes and shader execution read and write of one render. The effect's render
// context derives from it and adds what only the render road needs. Belongs to the thread that
// renders with it.
struct PassContext {
    static constexpr std::uint64_t kScratchBytes = 4096;     // a pass's parameter block
    static constexpr std::uint64_t kProbeBufferBytes = 8192; // constants of every launch

    PassContext() = default;
    PassContext(const PassContext&) = delete;
    PassContext& operator=(const PassContext&) = delete;

    std::int32_t gpuPixelType() const { return colour.derivedMode; }
    std::int32_t hostPixelType() const { return colour.firstMode; }

    // Memory through the render's device, as allocateDeviceMemory and copyDeviceMemory.
    bool allocateMemory(std::uint64_t size, OwnedMemoryRef& out, const AllocOptions& options);
    void copyMemory(const MemoryRef& destination, const MemoryRef& source,
                    const CopyRegion& region);

    ImageBuffer frame0{ImageBuffer::kInput};
    ImageBuffer frame1{ImageBuffer::kLayerInput};
    std::map<std::int64_t, ImageBuffer> inputs; // extra layers, kind kMissingLayer
    ImageBuffer frame2{ImageBuffer::kOutput};
    OutputSettings colour;
    OutputRegion outputRect;
    OutputRegion layerRect;
    OutputRegion frameRect;
    OutputRegion region0;
    OutputRegion region1;
    std::uint8_t probeEnabled = 0;                     // copied into every pass header
    std::int32_t passCounter = 0;                      // launches so far; the header's pass index
    std::vector<const ShaderDescriptor*> usedPrograms; // in launch order
    PixelPosition probePixel;
    OwnedMemoryRef probeBuffer; // kProbeBufferBytes of device memory, bound to every launch
    std::array<float, 4> accentColour{};
    std::array<float, 4> derivedColour{};
    float alphaA = 1.0f;
    float alphaB = 1.0f;
    float twiceMinDownsample = 0.0f;
    std::int32_t formatCode = 0; // 0 to 4
    float pixelAspect = 1.0f;
    OwnedMemoryRef scratch; // kScratchBytes of device memory; every launch copies its block here
    std::shared_ptr<GpuDevice> device;
    ShaderTable* shaderTable = nullptr;
};

} // namespace me
