/*
 * Holds the identity of the built-in parameters in one constant table and turns it into ready
 * ParamKey objects. The enum value of a key is its row number, in the table as well as in the
 * built arrays, so a lookup is plain indexing. effectKeySpecs exposes the raw rows, while
 * effectKey builds the full set on its first call and then hands out references into it.
 */
#include "effects/effect_param_keys.h"

#include "messages/effect_params.h"
#include "runtime/text/localized_text.h"

#include <array>
#include <string>

namespace me {

namespace {

// Row order must follow the order of EffectKey, because nothing looks a row up by id. Going by the
// row comments, kTimingUnit is row 3 and gives "Ru00Nd" with index 9012. A row inserted here
// without its enum value shifts all later keys by one. The compiler rejects too many rows, but a
// missing one passes and leaves an empty row at the end. The number in a row is independent of its
// position: the first row has 9001, while kMainStart further down has 1. The start and end rows of
// a group share one message but need their own id and index.
constexpr std::array<EffectKeySpec, std::size_t(EffectKey::kCount)> kSpecs{{
    {"AWmkIK", 9001, msg::kReportButtonName},        // kReportButton
    {"SiBhXK", 9010, msg::kTimingGroupName},         // kTimingStart
    {"35Y5cW", 9011, msg::kTimingGroupName},         // kTimingEnd
    {"Ru00Nd", 9012, msg::kTimingUnitName},          // kTimingUnit
    {"2npjXS", 9013, msg::kTimingStartFramesName},   // kTimingStartFrames
    {"604ofM", 9014, msg::kTimingLengthFramesName},  // kTimingLengthFrames
    {"pp8wAJ", 9015, msg::kTimingStartSecondsName},  // kTimingStartSeconds
    {"64snbE", 9016, msg::kTimingLengthSecondsName}, // kTimingLengthSeconds
    {"wAhmcV", 9017, msg::kTimingUseLengthName},     // kTimingUseLength
    {"v0ylfe", 9020, msg::kLegacyTimingOffsetName},  // kLegacyTimingA
    {"py1rVO", 9021, msg::kLegacyTimingGainName},    // kLegacyTimingB
    {"QkViZa", 9030, msg::kProbeGroupName},          // kProbeStart
    {"1$M6SG", 9031, msg::kProbeGroupName},          // kProbeEnd
    {"vZuwFf", 9032, msg::kProbeEnabledName},        // kProbeEnabled
    {"e$85QB", 9033, msg::kProbeModeName},           // kProbeMode
    {"i3TC7D", 9034, msg::kProbePositionName},       // kProbePosition
    {"O6$7BC", 9040, msg::kOptionChoiceName},        // kOptionChoice
    {"$R9yFT", 9041, msg::kOptionToggleName},        // kOptionToggle
    {"G3F8WI", 9050, msg::kVersionGroupName},        // kVersionStart
    {"jsckdU", 9051, msg::kVersionGroupName},        // kVersionEnd
    {"k89jHK", 9052, msg::kVersionValueName},        // kVersionValue
    {"ZYmLgf", 9053, msg::kVersionLegacyName},       // kVersionLegacy
    {"TxbiOH", 1, msg::kMainGroupName},              // kMainStart
    {"K_fuBO", 2, msg::kOptionsGroupName},           // kOptionsStart
    {"vlG2KS", 3, msg::kOptionsGroupName},           // kOptionsEnd
    {"a1_8UL", 4, msg::kZoomMethodName},             // kZoomMethod
    {"l8l4VC", 5, msg::kZoomStartName},              // kZoomStart
    {"7znjYT", 6, msg::kZoomTargetName},             // kZoomTarget
    {"zi9tTH", 7, msg::kGrowthSpeedName},            // kGrowthSpeed
    {"0OpyHA", 8, msg::kMirrorTimeName},             // kMirrorTime
    {"7hICue", 9, msg::kZoomPositionName},           // kZoomPosition
    {"0pn3XS", 10, msg::kHorizontalPanName},         // kHorizontalPan
    {"0w5zBU", 11, msg::kVerticalPanName},           // kVerticalPan
    {"5Sn8aW", 12, msg::kMotionBlurName},            // kMotionBlur
    {"QrpqUW", 13, msg::kEdgeModeName},              // kEdgeMode
    {"f0L6OS", 14, msg::kExtraGroupName},            // kExtraStart
    {"0a95GA", 15, msg::kBlurInputName},             // kBlurInput
    {"1th1bd", 16, msg::kBlurAmountName},            // kBlurAmount
    {"2qauJW", 17, msg::kExtraGroupName},            // kExtraEnd
    {"iyF7EG", 18, msg::kMainGroupName},             // kMainEnd
    {"sWyhNN", 20, msg::kOffsetTimeName},            // kOffsetTime
    {"Y1J0PV", 9100, msg::kEnableGroupName},         // kEnableStart
    {"9uQsEJ", 9101, msg::kEnableGroupName},         // kEnableEnd
    {"oau8XS", 9102, msg::kEnableCheckName},         // kEnableCheck
    {"jtkhIH", 9103, msg::kEnableAmountName},        // kEnableAmount
    {"O7a5TK", 9110, msg::kSelectorGroupName},       // kSelectorStart
    {"rgDhYW", 9111, msg::kSelectorGroupName},       // kSelectorEnd
    {"F_84KT", 9112, msg::kSelectorChoiceName},      // kSelectorChoice
    {"G6VqXV", 9120, msg::kSetAName},                // kSetAStart
    {"jhMycJ", 9121, msg::kSetAName},                // kSetAEnd
    {"rg6xCQ", 9122, msg::kSetAEaseInName},          // kSetAP1
    {"4o2kfL", 9123, msg::kSetAEaseOutName},         // kSetAP2
    {"2933QS", 9124, msg::kSetAOvershootInName},     // kSetAP3
    {"i7n4IE", 9125, msg::kSetAOvershootOutName},    // kSetAP4
    {"L9LyAe", 9130, msg::kSetBName},                // kSetBStart
    {"umSqLC", 9131, msg::kSetBName},                // kSetBEnd
    {"LRIJnN", 9132, msg::kSetBCountName},           // kSetBCount
    {"680jKN", 9133, msg::kSetBFirstName},           // kSetBFirst
    {"wooyTU", 9134, msg::kSetBSecondName},          // kSetBSecond
    {"MmUpRR", 9140, msg::kSetCName},                // kSetCStart
    {"p9NxaN", 9141, msg::kSetCName},                // kSetCEnd
    {"nim6RE", 9142, msg::kSetCFirstName},           // kSetCFirst
    {"st32GI", 9143, msg::kSetCSecondName},          // kSetCSecond
    {"i45uRV", 9144, msg::kSetCThirdName},           // kSetCThird
    {"lVw2UC", 9145, msg::kSetCCheckName},           // kSetCCheck
    {"gvp9Vf", 9146, msg::kSetCFifthName},           // kSetCFifth
    {"YwPnUc", 9150, msg::kSetDName},                // kSetDStart
    {"9rW$fA", 9151, msg::kSetDName},                // kSetDEnd
    {"qxywTV", 9152, msg::kSetDA1Name},              // kSetDA1
    {"hyw6cU", 9153, msg::kSetDA2Name},              // kSetDA2
    {"uzstGQ", 9154, msg::kSetDA3Name},              // kSetDA3
    {"_oh0BG", 9155, msg::kSetDA4Name},              // kSetDA4
    {"h2g8IP", 9156, msg::kSetDA5Name},              // kSetDA5
    {"uz$lAS", 9157, msg::kSetDA6Name},              // kSetDA6
    {"iOvRle", 9160, msg::kStandardSectionName},     // kStandardSection
    {"ATlsVA", 9161, msg::kResetButtonName},         // kResetButton
    {"NZ96XM", 9162, msg::kSeedButtonName},          // kSeedButton
    {"cDBAzZ", 9163, msg::kSeedValueName},           // kSeedValue
    {"dcg6Jc", 9170, msg::kNoteRowName},             // kNoteRow
}};

// Two parallel arrays, both indexed like kSpecs. names is declared before keys and so is destroyed
// after it, which means the strings given to the ParamKey constructor outlive the keys held here.
struct BuiltKeys {
    std::array<std::string, kSpecs.size()> names;
    std::array<ParamKey, kSpecs.size()> keys;

    // Builds the whole set at once, so the first request for one key pays for the text lookup of
    // all of them.
    BuiltKeys() {
        for (std::size_t i = 0; i < kSpecs.size(); ++i) {
            // Must come before the key, which is built from this string. The text is looked up
            // this one time; later calls to effectKey return the stored result without another
            // lookup.
            names[i] = LocalizedText(kSpecs[i].name, 0).text();
            // Combines the three parts of a row: the id, converted by pairFromId6, the index and
            // the name. Each id in the table has six characters.
            keys[i] = ParamKey(pairFromId6(kSpecs[i].id), kSpecs[i].index, names[i]);
        }
    }
};

} // namespace

// The span points at constant data with static lifetime, so it stays valid for callers that keep
// it. Reading the rows this way neither builds keys nor looks up text.
std::span<const EffectKeySpec> effectKeySpecs() {
    return kSpecs;
}

// which must be a real key: kCount is one past the last element, and the array access is not
// checked. The reference stays valid until static objects are destroyed, so callers can hold on to
// it, as defineParameters does with the option keys.
const ParamKey& effectKey(EffectKey which) {
    // A local static is built on the first call, not at library load, so the text lookup does not
    // depend on the initialisation order of other static objects. Threads that arrive during the
    // build wait for it, and if it throws, the next call starts again.
    static const BuiltKeys built;
    return built.keys[std::size_t(which)];
}

} // namespace me
