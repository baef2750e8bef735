#pragma once

#include "gpu/backends/devices/output_region.h"
#include "gpu/passes/core/pass_constants.h"
#include "runtime/values/vector_math.h"

#include <cstdint>

namespace me {

class MemoryRef;
class TextureHandle;
struct PassContext;

// Connected-component labelling over a label buffer of one 32-bit word per pixel of the region
// (docs/kernels.md, entries 67 to 72).

// Labels the 4-connected components of the input's pixels whose alpha is above kB, writes each
// component's label into the output (three channels in base 2048, alpha 1; 0 where nothing is
// covered) and returns the number of components. A region below 1 x 1 gives 0 and launches
// nothing.
std::int32_t labelObjects(PassContext& context, const OutputRegion& region, TextureHandle& input,
                          TextureHandle& output);

void labelInitPass(PassContext& context, const OutputRegion& region, MemoryRef& labels);
void labelRowPass(PassContext& context, TextureHandle& input, TextureHandle& labelTexture,
                  const OutputRegion& region, float header, std::int32_t n, MemoryRef& labels);
void labelColumnPass(PassContext& context, TextureHandle& labelTexture, const OutputRegion& region,
                     float header, std::int32_t n, MemoryRef& labels);
void labelFirstListPass(PassContext& context, std::int32_t n, MemoryRef& labels);
void labelSecondListPass(PassContext& context, std::int32_t n, MemoryRef& labels);
void labelWritePass(PassContext& context, TextureHandle& labelTexture, TextureHandle& output,
                    const OutputRegion& region, std::int32_t n, MemoryRef& labels);

// Further passes over a label buffer (docs/kernels.md, entries 73 to 76).
void labelSpanPass(PassContext& context, const OutputRegion& size, std::int32_t n,
                   MemoryRef& labels);
void labelFromTexturePass(PassContext& context, TextureHandle& source, const OutputRegion& region,
                          MemoryRef& labels);
// angle in degrees; point normalised.
void labelLinePass(PassContext& context, const OutputRegion& region, float aspectFactor,
                   float header, std::int32_t n, std::int32_t p, Vec2f point, float angle,
                   std::int32_t q, MemoryRef& labels);
void labelMaskPass(PassContext& context, TextureHandle& inputA, TextureHandle& inputB,
                   TextureHandle& output, const OutputRegion& region, float t, float v, bool invert,
                   MemoryRef& labels);

} // namespace me
