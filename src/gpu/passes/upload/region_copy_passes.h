#pragma once

#include "gpu/backends/devices/output_region.h"

// The two passes that draw a staged image into its target texture.
namespace me {

class TextureHandle;
struct PassContext;

inline constexpr int kRegionCopyEntry = 42;
inline constexpr int kRegionBlendEntry = 43;

// Draws source, of the size of rectangle a, into destination over region b at a's place in b
// (relativeRect). texel reads at texel centres through the source's sampler; last makes the
// rest of b transparent.
void regionCopyPass(PassContext& context, TextureHandle& source, TextureHandle& destination,
                    const OutputRegion& a, const OutputRegion& b, bool texel, bool topDown,
                    bool scaleFlag, float scale, bool last);
// Draws rectangle a of source over rectangle b of region c; second zooms by value about b's
// centre, third makes the rest of c transparent.
void regionBlendPass(PassContext& context, TextureHandle& source, TextureHandle& destination,
                     const OutputRegion& a, const OutputRegion& b, const OutputRegion& c,
                     bool topDown, bool second, float value, bool third);

} // namespace me
