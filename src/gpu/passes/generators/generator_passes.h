#pragma once

#include "gpu/backends/devices/output_region.h"

#include <array>
#include <cstdint>

namespace me {

struct PassContext;
class TextureHandle;

// What the jittered generators share: the pattern's centre (0.5, 0.5 the region's middle), how
// often it repeats (count, 0 for once), flag1 inverts it, flag2 mirrors its repeats, and the
// jitter table it is averaged over.
struct JitteredPattern {
    std::array<float, 2> centre{0.5f, 0.5f};
    std::int32_t count = 0;
    bool flag1 = false;
    bool flag2 = false;
    bool jitter = false;
    std::int32_t jitterCount = 0;
};

// Jittered generators; the output coverage v is written as (v, v, v, v). Angles in radians.
// A ramp along the angle's direction.
void linearRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, float angle, float size, const JitteredPattern& pattern);
// Nested boxes, reaching 1 at the nearer edge.
void boxRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                 float pixelAspect, float angle, float size, const JitteredPattern& pattern);
// Nested ellipses of the rotated fit, reaching 1 at the farther edge.
void ellipseRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                     float pixelAspect, float angle, float size, const JitteredPattern& pattern);
// Nested stars of `sides` points (at least 3); shapeFactor 1 a regular polygon, 0 thin spikes.
void starRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                  float pixelAspect, float angle, float size, const JitteredPattern& pattern,
                  std::int32_t sides, float shapeFactor);
// Nested circles, reaching 1 at the farthest corner.
void circleRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, float size, const JitteredPattern& pattern);
// A sweep round the centre, starting at the phase a (degrees).
void conicRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                   float pixelAspect, float a, const JitteredPattern& pattern);
// A spiral sweep whose arms wind once per `size` of distance.
void spiralRampPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, float a, float size, const JitteredPattern& pattern);

// The plain generators: the centre as given (0.5, 0.5 the middle); the header value moves the
// pattern.
struct PlainPattern {
    float value = 0;
    float angle = 0;
    std::array<float, 2> centre{0.5f, 0.5f};
};
// Stripes across the angle's direction, u periods per unit; square waves with the flag.
void stripeWavePass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                    float pixelAspect, const PlainPattern& pattern, bool flag, float u);
// A soft line through the centre along the direction, of half width size * kD, its edge
// sharpened (s towards 1) or softened (s below 0), scaled by u.
void softLinePass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                  float pixelAspect, const PlainPattern& pattern, float size, bool flag, float u,
                  float s);
// A superellipse of half sizes (u1, u2) x size, edge u3, edge width u4 / u6, exponent u5.
void superellipsePass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
                      float pixelAspect, const PlainPattern& pattern, float size, bool flag,
                      float u1, float u2, float u3, float u4, float u5, float u6);
// The same with edge 1, width kPad / kD and exponent kPreset86.
void superellipsePresetPass(PassContext& context, const TextureHandle& output,
                            const OutputRegion& region, float pixelAspect,
                            const PlainPattern& pattern, float size, bool flag, float u1, float u2);
// A ring of radius size and half width u.
void ringPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
              float pixelAspect, const PlainPattern& pattern, float size, bool flag, float u);
// k rays: the part [u2, u1) of each sector, turned by steps of q, fading in from the centre.
void raysPass(PassContext& context, const TextureHandle& output, const OutputRegion& region,
              float pixelAspect, const PlainPattern& pattern, float size, bool flag, float q,
              float u1, float u2, std::int32_t k);

// The input, its colour multiplied by its alpha when `premultiply` is set.
void premultiplyPass(PassContext& context, const TextureHandle& input, const TextureHandle& output,
                     const OutputRegion& region, bool premultiply);

// The star's fields from the far extent on: far, edge distance, A, B, cos A, sin A,
// max(kCosFloor, cos B), sin B, polygon scale.
struct StarShape {
    float far, edge, a, b, cosA, sinA, cosB, sinB, scale;
};
StarShape starShape(float aspect, const std::array<float, 2>& centre, std::int32_t sides,
                    float shapeFactor);
// The linear ramp's range (lo, hi) for a count of 0.
std::array<float, 2> rampRange(const std::array<float, 2>& centre, float sinAngle, float cosAngle,
                               const std::array<float, 2>& fit);
// The soft line's edge term and the rays' step term.
float softnessTerm(float s);
float stepTerm(float q);

} // namespace me
