#pragma once

#include "gpu/backends/devices/output_region.h"

// Grading, mixing and overlay passes of one launch each; docs/kernels.md says what each
// kernel computes.
namespace me {

struct PassContext;
class TextureHandle;

void threeScalarPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                     const OutputRegion& region, float a, float b, float c);
void oneScalarPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                   const OutputRegion& region, float a);
void scalarFlagPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                    const OutputRegion& region, float a, bool flag);
void pulsedAmountPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                      const OutputRegion& region, float phase, float amount);
// The amount pulsedAmountPass gives its kernel for a phase.
float pulsedAmount(float phase, float amount);
void threeInputPass(PassContext& context, const TextureHandle& first, const TextureHandle& second,
                    const TextureHandle& third, const TextureHandle& output,
                    const OutputRegion& region);
// Launches nothing when skip is set.
void twoInputPass(PassContext& context, const TextureHandle& first, const TextureHandle& second,
                  const TextureHandle& output, const OutputRegion& region, bool skip);
// The overlay texture laid over the frame at overlayRect, a rectangle in the region's pixel
// space with y measured from the top.
void overlayPass(PassContext& context, const TextureHandle& frame, const TextureHandle& overlay,
                 const TextureHandle& output, const OutputRegion& region,
                 const OutputRegion& overlayRect);

} // namespace me
