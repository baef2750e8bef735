#pragma once

#include "gpu/backends/devices/output_region.h"

// A marker of dots in the context's accent colour around a point given in normalised
// coordinates of the region.
namespace me {

struct PassContext;
class TextureHandle;

// flag false narrows the first dot's vertical offset by kC.
void pointCentredPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                      const OutputRegion& region, bool flag, float aspectFactor,
                      const float point[2]);

} // namespace me
