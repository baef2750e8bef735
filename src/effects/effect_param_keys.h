#pragma once

// The keys of the effect's parameters: each with its six-character id text, index and name. The
// host knows a parameter by these for good, so the table never changes.

#include "host/records/param_key.h"
#include "runtime/text/stored_message.h"

#include <cstddef>
#include <cstdint>
#include <span>

namespace me {

enum class EffectKey : std::size_t {
    kReportButton,
    kTimingStart,
    kTimingEnd,
    kTimingUnit,
    kTimingStartFrames,
    kTimingLengthFrames,
    kTimingStartSeconds,
    kTimingLengthSeconds,
    kTimingUseLength,
    kLegacyTimingA,
    kLegacyTimingB,
    kProbeStart,
    kProbeEnd,
    kProbeEnabled,
    kProbeMode,
    kProbePosition,
    kOptionChoice,
    kOptionToggle,
    kVersionStart,
    kVersionEnd,
    kVersionValue,
    kVersionLegacy,
    kMainStart,
    kOptionsStart,
    kOptionsEnd,
    kZoomMethod,
    kZoomStart,
    kZoomTarget,
    kGrowthSpeed,
    kMirrorTime,
    kZoomPosition,
    kHorizontalPan,
    kVerticalPan,
    kMotionBlur,
    kEdgeMode,
    kExtraStart,
    kBlurInput,
    kBlurAmount,
    kExtraEnd,
    kMainEnd,
    kOffsetTime,
    kEnableStart,
    kEnableEnd,
    kEnableCheck,
    kEnableAmount,
    kSelectorStart,
    kSelectorEnd,
    kSelectorChoice,
    kSetAStart,
    kSetAEnd,
    kSetAP1,
    kSetAP2,
    kSetAP3,
    kSetAP4,
    kSetBStart,
    kSetBEnd,
    kSetBCount,
    kSetBFirst,
    kSetBSecond,
    kSetCStart,
    kSetCEnd,
    kSetCFirst,
    kSetCSecond,
    kSetCThird,
    kSetCCheck,
    kSetCFifth,
    kSetDStart,
    kSetDEnd,
    kSetDA1,
    kSetDA2,
    kSetDA3,
    kSetDA4,
    kSetDA5,
    kSetDA6,
    kStandardSection,
    kResetButton,
    kSeedButton,
    kSeedValue,
    kNoteRow,
    kCount,
};

struct EffectKeySpec {
    const char* id;
    std::int32_t index;
    StoredMessage name;
};

std::span<const EffectKeySpec> effectKeySpecs();
// The key with its stored name (in the first language, which the name hashes are of).
const ParamKey& effectKey(EffectKey which);

} // namespace me
