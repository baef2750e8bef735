#pragma once

#include <cstdint>

// The fixed values of the CPU drawing paths, the bitmap text and the two CPU screens that the
// design leaves open, in one place.
namespace me {

namespace cpu {
// Coverage of a float interval: the bias keeps an edge a rounding error below a whole pixel in
// that pixel; a last cell covered less than the threshold is dropped.
inline constexpr float kCoverageBias = 1.0f / 4096.0f;
inline constexpr float kCoverageThreshold = 1.0f / 1024.0f;
// Scale factors this close to 1 draw a float placement at scale 1.
inline constexpr float kUnitScaleTolerance = 1.0f / 1024.0f;
// The pixel written outside the inner rectangle of a destination: transparent black, all zero
// bytes whatever the pixel type.
inline constexpr std::uint8_t kClearOutsideByte = 0;
} // namespace cpu

namespace text {
// Both styles share one font size, so one set of cell metrics serves both.
inline constexpr float kFontHeight = 16.0f;
inline constexpr float kLineFactor = 1.2f;
// The cell width is the width of this text.
inline constexpr const char* kReferenceText = "M";
// Glyph box: cell width * kBoxShiftFactor + cell width + kBoxExtra wide; the first drawing
// record is drawn kBoxShiftFactor cell widths to the right of the second.
inline constexpr float kBoxShiftFactor = 0.1f;
inline constexpr float kBoxExtra = 2.0f;

// One pass of a glyph's drawing: an ARGB colour and a downward shift in cell heights.
struct DrawingRecord {
    std::uint32_t argb;
    float shiftDown;
};
// Per style, a dark shadow pass (offset right and down) and then the light glyph.
inline constexpr DrawingRecord kStyleRecords[2][2] = {
    {{0xc0000000u, 0.08f}, {0xffffffffu, 0.0f}}, // style 0: message overlay
    {{0xe0101418u, 0.08f}, {0xfff4f6f8u, 0.0f}}, // style 1: CPU screens
};
} // namespace text

namespace screens {
// Fixed grids of the two screens, in cells.
inline constexpr std::int32_t kInfoColumns = 72;
inline constexpr std::int32_t kInfoRows = 22;
inline constexpr std::int32_t kStatusColumns = 72;
inline constexpr std::int32_t kStatusRows = 22;
// Information screen pulse: period P in seconds, depth k, background colour kr, kg, kb.
inline constexpr float kPulsePeriod = 4.0f;
inline constexpr float kPulseDepth = 0.35f;
inline constexpr float kBackgroundR = 0.20f;
inline constexpr float kBackgroundG = 0.24f;
inline constexpr float kBackgroundB = 0.42f;
// Status screen band: fraction of the height used when the text needs less than the threshold.
inline constexpr float kBandThreshold = 0.25f;
inline constexpr float kBandFraction = 0.25f;
inline constexpr float kBandColour[4] = {0.45f, 0.08f, 0.08f, 1.0f};
inline constexpr float kFillColour[4] = {0.12f, 0.12f, 0.12f, 1.0f};
// The entry that drew the information screen.
inline constexpr const char* kCommandEntryText = "CMND";
inline constexpr const char* kCallbackEntryText = "CLBK";
} // namespace screens

namespace render {
// The name of the textures the pre-process stage makes.
inline constexpr const char* kPreprocessTextureName = "PPT";
// Cells of the message overlay's grid, laid out in the output's aspect.
inline constexpr std::int32_t kOverlayCells = 1000;
// The accent colour of an effect without a look-and-feel of its own (ARGB).
inline constexpr std::uint32_t kDefaultAccentColour = 0xff3d8fd6u;
// The derived colour: the accent colour at this saturation and brightness.
inline constexpr float kDerivedSaturation = 0.35f;
inline constexpr float kDerivedBrightness = 0.9f;
// The thread that releases the GPU programs at teardown.
inline constexpr const char* kReleaseThreadName = "GpuRel";
// The render counts text: key and count, and entry from entry.
inline constexpr char kCountSeparator = '=';
inline constexpr char kEntrySeparator = ',';
} // namespace render

} // namespace me
