#pragma once

// The fixed values of the module effect's parameters and of the numbers its passes derive from
// them.

#include "runtime/values/vector_math.h"

#include <cstddef>
#include <cstdint>

namespace me::module {

// Percentage sliders run from 0 to kSliderScale; a pass sees value / kSliderScale.
inline constexpr float kSliderScale = 100.0f;
// The easing controls of the first curve set are percentages too.
inline constexpr float kCurveScale = kSliderScale;
// Passed as the third default of the first curve set when it has no second pair.
inline constexpr float kNoSecondPair = -1.0f;

// Lower bound of the two zoom amounts.
inline constexpr float kMinZoomAmount = 0.01f;
// Pixels of margin per unit of curve value and of blur.
inline constexpr float kMarginFactor = 64.0f;
inline constexpr std::int32_t kMarginPixels = 32;
// The uploads and the hand-over of the output use the factor of the call's version.
inline constexpr float kVersionScale = kShift;

// The frame state's slots of the pass chain: the uploaded input, the input scaled for the
// zoom, and the zoomed frame that becomes the output.
inline constexpr std::size_t kInputSlot = 0;
inline constexpr std::size_t kScaledSlot = 3;
inline constexpr std::size_t kResultSlot = 2;
inline constexpr const char* kScaledTextureName = "S";
inline constexpr const char* kResultTextureName = "Z";
// Texture filters: nearest and linear.
inline constexpr std::int32_t kNearestFilter = 0;
inline constexpr std::int32_t kLinearFilter = 1;
// The zoomed frame is read back mirrored at its edges.
inline constexpr std::int32_t kResultAddressMode = 2;
// Pixels around the input's content when it is measured.
inline constexpr std::int32_t kBoundsMargin = 2;
// The device block that holds the zoom's sample values.
inline constexpr std::uint64_t kSampleBlockBytes = 16384;
// The guides are drawn with a shadow.
inline constexpr bool kGuideShadow = true;
// The profile curve (bounces): count, height and decay.
inline constexpr float kProfileMaxHeight = 400.0f;
inline constexpr float kProfileHeightStep = 5.0f;
inline constexpr float kProfileDecayStart = 20.0f;
inline constexpr float kProfileMaxDecay = 100.0f;
// The shape curve (powers).
inline constexpr float kShapeMaxPower = 10.0f;
inline constexpr float kShapeSeedMaxPower = 5.0f;
inline constexpr float kShapeSeedRoundStart = 10.0f;
inline constexpr float kShapeSeedRoundLimit = 90.0f;
inline constexpr float kShapeNoFifth = -1.0f;
inline constexpr float kShapeSearchStep = 0.001f;
// The two-stage curve: the split point below which the snapshot swaps its first pair.
inline constexpr float kBlendMaxPower = 10.0f;
inline constexpr float kBlendLowest = -100.0f;
inline constexpr float kBlendSwapLimit = 50.0f;
// The first curve set's inverse search.
inline constexpr float kCurveSearchStep = 0.001f;
inline constexpr float kCurveSearchLimit = 1.0f;

} // namespace me::module
