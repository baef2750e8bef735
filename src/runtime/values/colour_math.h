#pragma once

#include "runtime/values/vector_math.h"

// Colour conversions of the CPU side of the render passes; hue, saturation and value in 0..1.
namespace me {

Vec3f rgbToHsv(Vec3f rgb);
Vec3f hsvToRgb(Vec3f hsv);

// The width of one hue sector of hsvSectorToRgb: hues are in degrees.
inline constexpr float kHueSector = 60.0f;
// HSV to RGB by sectors of kHueSector; the hue wraps, so 360 is sector 0 again.
Vec3f hsvSectorToRgb(float hue, float saturation, float value);

enum class HueDirection { kShortest, kUpward, kDownward };
// Interpolates two HSV colours; the hue goes the given way round and stays below 1.
Vec3f mixHue(Vec3f a, Vec3f b, float t, HueDirection direction);

// Mixes c towards its luma (Rec. 709 weights, of c clamped to 0..1) by amount.
Vec3f adjustSaturation(Vec3f c, float amount);

// Rec. 601 YUV.
Vec3f rgbToYuv(Vec3f rgb);
Vec3f yuvToRgb(Vec3f yuv);

} // namespace me
