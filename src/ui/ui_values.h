#pragma once

#include <cstdint>

// The stored values of the plug-in's windows: colours, layout fractions and drawing amounts.
// Where a drawing mirrors the framework's version-4 look, its values are the framework's.
namespace me::ui {

// Scheme colours (ARGB) and the amount by which colours 2 and 5 brighten colours 1 and 4.
inline constexpr std::uint32_t kWindowColour = 0xff2b2d31;       // A
inline constexpr std::uint32_t kFieldColour = 0xff1e1f22;        // B
inline constexpr std::uint32_t kSelectionColour = 0xff3d5a80;    // C
inline constexpr std::uint32_t kTextColour = 0xffe3e5e8;         // D
inline constexpr std::uint32_t kAccentColour = 0xff4a8fd8;       // E
inline constexpr std::uint32_t kPressedColour = 0xff2c6bb3;      // F
inline constexpr std::uint32_t kOutlineColour = 0xff5c6067;      // G
inline constexpr std::uint32_t kFocusOutlineColour = 0xff8ab4f8; // H
inline constexpr std::uint32_t kSpareColour = 0xff9aa0a6;        // I
inline constexpr float kBrightening = 0.4f;
inline constexpr float kSliderAlpha = 0.4f;
// Also the disabled combo-box arrow's alpha and the tooltip's brightening.
inline constexpr float kHeaderDarkening = 0.3f;

// Drawing.
inline constexpr float kButtonTextContrast = 0.5f;
inline constexpr float kRadioGrowth = 0.1f;
inline constexpr float kDotFactor = -0.25f;
inline constexpr float kTickHeight = 0.75f;
inline constexpr float kTickFactor = -0.15f;
inline constexpr float kArrowThickness = 2.0f;
inline constexpr int kLabelOneLineLimit = 24;
inline constexpr float kLabelLineFactor = 1.5f;
inline constexpr int kAlertTextTop = 12;
inline constexpr float kPopupHeightDivisor = 1.3f;
inline constexpr float kPopupTickDivisor = 4.0f;
inline constexpr float kPopupTickOffset = 2.0f;
inline constexpr float kShortcutHeightFactor = 0.75f;
inline constexpr float kShortcutHorizontalScale = 0.95f;
inline constexpr float kSectionHeaderHeightFactor = 0.8f;
inline constexpr float kTableHeaderHover = 0.5f;
inline constexpr float kSortArrowForwardTip = 0.8f;
inline constexpr float kSortArrowBackwardTip = 0.2f;
inline constexpr float kTooltipMaxWidth = 400.0f;
// Also the heading height of the problem-report dialog.
inline constexpr int kTooltipExtraWidth = 20;
inline constexpr int kTooltipExtraHeight = 6;

// Hooks that answer constants.
inline constexpr int kAlertButtonHeight = 24;
inline constexpr int kTabButtonOverlap = 1;

// Message layout.
inline constexpr float kScreenFraction = 0.5f;
inline constexpr float kMaxTextRatio = 10.0f;
inline constexpr float kMeasureFactor = 1.05f;

// Problem-report dialog.
inline constexpr float kHeadingHeight = float(kTooltipExtraWidth);
inline constexpr float kCommentHeight = 15.0f;
inline constexpr int kReportUploadDeadlineMs = 20000;

// Cached text drawing: the key's separator, how much wider than the area the search lays the
// text out, the shortened text's end, and how many entries the cache keeps.
inline constexpr const char* kFitKeySeparator = "\x1f";
inline constexpr float kFitLayoutFactor = 4.0f;
inline constexpr const char* kFitSuffix = "...";
inline constexpr std::size_t kFitCacheLimit = 1024;

// Modal windows: the focus check and the trace-buffer touch, in milliseconds.
inline constexpr int kFocusTimerMs = 75;
inline constexpr int kTraceTouchTimerMs = 55000;

} // namespace me::ui
