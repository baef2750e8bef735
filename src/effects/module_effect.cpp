/*
 * Sets the module effect up: registers it with the host, builds its parameters, and answers which
 * curve and edge setting a call uses. buildParameterLayout creates the parameter tree and attaches
 * state rules that run later; several of them capture this and read member parameters at that
 * time, so the effect has to outlive them. modeSelector_ links layout and use: its items point at
 * the curve sets, and selectedCurve follows that pointer to let the chosen set make the curve.
 * edgeValues_, filled along with the layout, turns the chosen edge item into its sampling setting
 * in the same way.
 */
#include "effects/module_effect.h"

#include "effects/effect_catalogue.h"
#include "effects/effect_param_keys.h"
#include "effects/effect_registry.h"
#include "effects/module/module_constants.h"
#include "effects/module/module_rules.h"
#include "gpu/backends/programs/shader_registry.h"
#include "host/call_context.h"
#include "host/host_application.h"
#include "messages/effect_params.h"
#include "runtime/text/localized_text.h"

#include <algorithm>

namespace me {

using namespace module;

namespace {

EffectConfig moduleEffectConfig() {
    EffectConfig config;
    config.id = kModuleEffectId;
    return config;
}

std::string text(StoredMessage message) {
    return LocalizedText(message).text();
}

const char* nameOf(EffectKey which) {
    return effectKey(which).name();
}

// The edge items' sampling settings and the one chosen by default.
constexpr std::int32_t kEdgeItemValues[] = {0, 1, 2, 3, 4};
// This is a sampling setting, not an item position; buildParameterLayout looks up the position
// where it sits.
constexpr std::int32_t kDefaultEdgeValue = 3;
// The first curve set's defaults, and those of the bounces, powers and two stages.
constexpr float kEaseDefaults[3] = {0.0f, 0.0f, 0.0f};
constexpr std::int32_t kBounceCount = 3;
constexpr float kBounceHeight = 0.0f;
constexpr float kBounceDecay = 50.0f;
constexpr float kPowerDefaults[4] = {2.0f, 0.0f, 0.0f, 0.0f};
constexpr std::array<float, 6> kTwoStageDefaults = {33.0f, 33.0f, 50.0f, 0.0f, 0.0f, 0.0f};
// The views that dragging a slider shows: one per tracked slider.
constexpr std::int32_t kNormalView = 0;
constexpr std::int32_t kAltView = 1;
// Views 2 to 7 belong to the sliders, as 0 and 1 are taken by the normal and the alternate view.
constexpr std::pair<EffectKey, std::int32_t> kTrackedViews[] = {
    {EffectKey::kZoomStart, 2},    {EffectKey::kZoomTarget, 3},    {EffectKey::kGrowthSpeed, 4},
    {EffectKey::kZoomPosition, 5}, {EffectKey::kHorizontalPan, 6}, {EffectKey::kVerticalPan, 7},
};

} // namespace

ModuleEffect::ModuleEffect(const MouseButtonSource& buttons)
    : EffectInstance(moduleEffectConfig()), paramValueMap_(buttons) {}

// Without a descriptor, registration goes ahead with a default RegisteredEffect. hostCallHook runs
// whether or not registration succeeded, and the result of the registration is what the caller
// gets.
bool ModuleEffect::globalSetupWithHost(CallContext& context, bool identify,
                                       HostApplicationInfo& info) {
    const EffectDescriptor* entry = descriptor();
    const bool ok = registerWithHost(
        context, entry ? RegisteredEffect{entry->id, entry->mode} : RegisteredEffect{}, identify,
        info);
    hostCallHook(context);
    return ok;
}

void ModuleEffect::useHostInfo(HostApplicationInfo& info) {
    checkHostApplication(info);
}

void ModuleEffect::afterParamSetup(CallContext& context) {
    // The stored count is one more than params().count() gives. Without an output block nothing is
    // written.
    if (void* out = context.outData())
        abi::store<std::uint32_t>(out, abi::output::kParamCount,
                                  std::uint32_t(params().count() + 1));
}

void ModuleEffect::registerShaders(ShaderTable& table) {
    table.registerEntry(ownShader_, &ShaderRegistry::instance().moduleEffectShader());
}

void ModuleEffect::buildParameterLayout() {
    ParamUiRules& rules = parameterSections();
    ParamDef* root = &rootGroup();
    // This group hangs off the root, beside mainGroup_. The reset button below resets its parent,
    // which is mainGroup_, so it does not reach the switch and amount in here.
    enableGroup_.define(root, rules);

    mainGroup_.init(root, effectKey(EffectKey::kMainStart), effectKey(EffectKey::kMainEnd),
                    nameOf(EffectKey::kMainStart), false, 0);
    reset_.define(*this, &mainGroup_, effectKey(EffectKey::kResetButton),
                  nameOf(EffectKey::kResetButton), text(msg::kResetButtonLabel));
    seed_.init(*this, rules, &mainGroup_, effectKey(EffectKey::kStandardSection),
               effectKey(EffectKey::kSeedButton), effectKey(EffectKey::kSeedValue),
               nameOf(EffectKey::kSeedButton), text(msg::kSeedButtonLabel),
               nameOf(EffectKey::kSeedValue));

    // The curve sets are not defined yet at this point; the items only store their addresses,
    // which hold as long as the effect does. The sets follow after build because they take the
    // selector as their parent, and that has to be initialised as a group first.
    modeSelector_.addItem({text(msg::kSelectorItemEase), kEase, &modeSetA_});
    modeSelector_.addItem({text(msg::kSelectorItemBounce), kBounce, &modeSetB_});
    modeSelector_.addItem({text(msg::kSelectorItemPower), kPower, &modeSetC_});
    modeSelector_.addItem({text(msg::kSelectorItemTwoStages), kTwoStages, &modeSetD_});
    modeSelector_.setDefaultItem(kEase);
    // kTwoStages is left out, so seeded values do not pick it from this list. Three ids are fewer
    // than the four items, which is the condition for build to install its own draw.
    modeSelector_.setSeedList({kEase, kBounce, kPower});
    modeSelector_.build(*this, rules, &mainGroup_,
                        {effectKey(EffectKey::kSelectorStart), effectKey(EffectKey::kSelectorEnd),
                         effectKey(EffectKey::kSelectorChoice)},
                        true);
    // The third default is 0 and not kNoSecondPair, so this set gets its second pair of sliders,
    // with both starting at 0.
    modeSetA_.define(rules, &modeSelector_, kEaseDefaults[0], kEaseDefaults[1], kEaseDefaults[2]);
    modeSetB_.define(&modeSelector_, kBounceCount, kBounceHeight, kBounceDecay);
    // The last default is 0 rather than kShapeNoFifth, so the fifth slider is part of the set.
    modeSetC_.define(&modeSelector_, 0, kPowerDefaults[0], kPowerDefaults[1], kPowerDefaults[2],
                     false, kPowerDefaults[3]);
    modeSetD_.define(&modeSelector_, kTwoStageDefaults);

    optionsGroup_.init(&mainGroup_, effectKey(EffectKey::kOptionsStart),
                       effectKey(EffectKey::kOptionsEnd), nameOf(EffectKey::kOptionsStart), false,
                       0);
    // The explicit return type keeps this a reference; with a deduced type the lambda would return
    // a copy of the key.
    const auto key = [](EffectKey which) -> const ParamKey& { return effectKey(which); };
    zoomMethod_.init(&optionsGroup_, key(EffectKey::kZoomMethod), nameOf(EffectKey::kZoomMethod),
                     text(msg::kZoomMethodItems), 0, 0);
    offsetTime_.init(&optionsGroup_, key(EffectKey::kOffsetTime), nameOf(EffectKey::kOffsetTime),
                     false, 0);
    // Sliders are percentages, so the range of 0 to 1000 stands for amounts up to 10 and the
    // default of 100 for 1. The target's default of 200 then doubles the zoom at curve value 1 in
    // the target mode.
    zoomStart_.init(&optionsGroup_, key(EffectKey::kZoomStart), nameOf(EffectKey::kZoomStart), 0.0f,
                    10.0f * kSliderScale, kSliderScale, 1, param_flag::kDisplay);
    zoomStart_.setReferenceValue(kSliderScale);
    zoomTarget_.init(&optionsGroup_, key(EffectKey::kZoomTarget), nameOf(EffectKey::kZoomTarget),
                     0.0f, 10.0f * kSliderScale, 2.0f * kSliderScale, 1, param_flag::kDisplay);
    // Random targets are given the range 50 to 400, much narrower than the slider's own 0 to 1000.
    zoomTarget_.setRandomRange(kSliderScale / 2.0f, 4.0f * kSliderScale, 1.0f);
    growthSpeed_.init(&optionsGroup_, key(EffectKey::kGrowthSpeed), nameOf(EffectKey::kGrowthSpeed),
                      -kSliderScale, kSliderScale, 0.0f, 1, param_flag::kDisplay);
    mirrorTime_.init(&optionsGroup_, key(EffectKey::kMirrorTime), nameOf(EffectKey::kMirrorTime),
                     false, 0);
    mirrorTime_.setRandomProbability(0.25f);
    zoomPosition_.init(this, &optionsGroup_, key(EffectKey::kZoomPosition),
                       nameOf(EffectKey::kZoomPosition), {0.5f, 0.5f}, 0, 0);
    horizontalPan_.init(&optionsGroup_, key(EffectKey::kHorizontalPan),
                        nameOf(EffectKey::kHorizontalPan), -kSliderScale, kSliderScale, 0.0f, 1,
                        param_flag::kDisplay);
    verticalPan_.init(&optionsGroup_, key(EffectKey::kVerticalPan), nameOf(EffectKey::kVerticalPan),
                      -kSliderScale, kSliderScale, 0.0f, 1, param_flag::kDisplay);
    motionBlur_.init(&optionsGroup_, key(EffectKey::kMotionBlur), nameOf(EffectKey::kMotionBlur),
                     false, param_flag::kNotSeeded);
    const std::string edgeItems = text(msg::kEdgeModeItems);
    // Items are separated by bars, so a text with four bars holds five items. The text is
    // localized, hence the count is taken from it instead of being assumed.
    const auto itemCount = std::size_t(std::count(edgeItems.begin(), edgeItems.end(), '|') + 1);
    edgeValues_.assign(std::begin(kEdgeItemValues), std::end(kEdgeItemValues));
    // Taking the smaller size means the table can only shrink here and is not padded with zeros. A
    // text with more items than settings leaves the extra items without an entry, which edgeValue
    // handles by its clamp.
    edgeValues_.resize(std::min(edgeValues_.size(), itemCount));
    // With all five settings kept, the value 3 sits at position 3. If the text had only three
    // items, the table would end at 2, the search would fail and position 0 would become the
    // default.
    const auto found = std::find(edgeValues_.begin(), edgeValues_.end(), kDefaultEdgeValue);
    const auto edgeDefault =
        found == edgeValues_.end() ? 0 : std::int32_t(found - edgeValues_.begin());
    edgeMode_.init(&optionsGroup_, key(EffectKey::kEdgeMode), nameOf(EffectKey::kEdgeMode),
                   edgeItems, edgeDefault, 0);

    // Each rule that needs the mode copies this small lambda. Capturing it by reference would
    // leave the rules with a dangling local once this function returns.
    const auto mode = [this](CallContext& context) { return zoomMethod_.choiceIndex(context); };
    // Mirroring disables the time offset only outside mode 1: in mode 0 with the box ticked the
    // control is disabled, in mode 1 it stays enabled.
    rules.setStateRule(offsetTime_, [this, mode](const Version&, CallContext& context) {
        return enabledByModeAndCheck(mode(context), mirrorTime_.boolValue(context));
    });
    // This rule and the next are counterparts: mode 1 shows the target and hides the growth speed,
    // mode 0 does the reverse, and another mode would hide both.
    rules.setStateRule(zoomTarget_, [mode](const Version&, CallContext& context) {
        return shownForMode1(mode(context));
    });
    rules.setStateRule(growthSpeed_, [mode](const Version&, CallContext& context) {
        return shownForMode0(mode(context));
    });
    for (ParamDef* always : std::initializer_list<ParamDef*>{&zoomStart_, &zoomPosition_,
                                                             &horizontalPan_, &verticalPan_})
        rules.setStateRule(*always, [](const Version&, CallContext&) { return ui_state::kEnable; });

    extraGroup_.init(&mainGroup_, key(EffectKey::kExtraStart), key(EffectKey::kExtraEnd),
                     nameOf(EffectKey::kExtraStart), false, 0);
    blurInput_.init(&extraGroup_, key(EffectKey::kBlurInput), nameOf(EffectKey::kBlurInput), false,
                    0);
    blurAmount_.init(&extraGroup_, key(EffectKey::kBlurAmount), nameOf(EffectKey::kBlurAmount),
                     0.0f, kSliderScale, 0.0f, 1, param_flag::kDisplay);
    rules.setStateRule(blurAmount_, [this](const Version&, CallContext& context) {
        return blurInput_.boolValue(context) ? ui_state::kEnable : ui_state::kDisable;
    });

    noteRow_.init(&mainGroup_, key(EffectKey::kNoteRow), text(msg::kNoteRowText),
                  text(msg::kNoteRowLabel), 0);

    paramValueMap_.init(*this, kNormalView, kAltView, nullptr);
    for (const auto& [which, view] : kTrackedViews)
        paramValueMap_.track(effectKey(which), view);
}

// The cast is unchecked and relies on each item's group being one of the curve sets added in
// buildParameterLayout; an item with another kind of group, or with none, would break it. The ease
// set stands in when the selector has no items. The caller owns the curve returned.
std::unique_ptr<EasingCurve> ModuleEffect::selectedCurve(CallContext& context) {
    const ItemSelector::Item* item = modeSelector_.selectedItem(context);
    auto* set = item ? static_cast<ParamSetBase*>(item->group) : &modeSetA_;
    return set->makeEvaluator(context);
}

// Before the layout is built the table is empty and the default setting is returned.
std::int32_t ModuleEffect::edgeValue(CallContext& context) const {
    if (edgeValues_.empty())
        return kDefaultEdgeValue;
    const auto item = std::size_t(edgeMode_.choiceIndex(context));
    // The clamp sends a choice past the end to the last setting, and a negative one too, since it
    // becomes a huge unsigned value.
    return edgeValues_[std::min(item, edgeValues_.size() - 1)];
}

} // namespace me
