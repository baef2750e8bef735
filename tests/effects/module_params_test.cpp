// The module effect's parameters through the host stand-in: their keys, the records of
// parameter set-up in tree order, and the curve sets' arithmetic.

#include "effects/effect_catalogue.h"
#include "effects/effect_param_keys.h"
#include "effects/effect_registry.h"
#include "effects/module/curve_sections.h"
#include "effects/module/item_selector.h"
#include "effects/module/reset_section.h"
#include "effects/module_effect.h"
#include "effects/timing_group.h"
#include "error_capture.h"
#include "gpu/backends/devices/sampling_modes.h"
#include "host_standin.h"
#include "messages/effect_params.h"
#include "param_fixture.h"
#include "runtime/text/localized_text.h"

#include <cmath>
#include <gtest/gtest.h>
#include <map>

extern "C" std::int32_t commandEntry(std::uint32_t, void*, void*, void*, void*, void*);
extern "C" std::int32_t getCallbackTable(std::uint32_t, void*, std::int32_t, void*,
                                         me::abi::HostFn*, void*);

namespace me {
namespace {

using namespace abi::param;

TEST(ModuleEffectKeys, AreConsistentWithTheirIdsAndNames) {
    // The same number serves as enum value and as index into the specs, so the keys must run from
    // 0 without gaps up to kCount.
    for (std::size_t i = 0; i < std::size_t(EffectKey::kCount); ++i) {
        const ParamKey& key = effectKey(EffectKey(i));
        EXPECT_TRUE(key.isConsistent()) << effectKeySpecs()[i].id;
    }
    // The ids the layout gives directly, and the lengths of their names.
    const std::map<EffectKey, std::pair<std::int32_t, std::size_t>> bound{
        {EffectKey::kZoomMethod, {4, 11}},   {EffectKey::kOffsetTime, {20, 21}},
        {EffectKey::kZoomStart, {5, 19}},    {EffectKey::kZoomTarget, {6, 18}},
        {EffectKey::kGrowthSpeed, {7, 12}},  {EffectKey::kMirrorTime, {8, 23}},
        {EffectKey::kZoomPosition, {9, 13}}, {EffectKey::kHorizontalPan, {10, 14}},
        {EffectKey::kBlurInput, {15, 27}},
    };
    for (const auto& [which, expected] : bound) {
        EXPECT_EQ(effectKey(which).index(), expected.first);
        // Only the length of the name is pinned, so a changed name of equal length still passes
        // here.
        EXPECT_EQ(std::strlen(effectKey(which).name()), expected.second) << expected.first;
    }
}

// Runs global and parameter set-up through the command entry before each test, so the tests see
// the instance and its records as a host would. Errors are cleared at both ends, to keep one
// test's pending error out of the next.
class ModuleEffectThroughHost : public ::testing::Test {
protected:
    ModuleEffectThroughHost() : host({&commandEntry, &getCallbackTable}) {
        test::clearPendingError();
        EXPECT_EQ(host.command(abi::command::kGlobalSetup), 0);
        EXPECT_EQ(host.command(abi::command::kParamSetup), 0);
    }
    // The instance's teardown still talks to this host.
    ~ModuleEffectThroughHost() override {
        host.command(abi::command::kGlobalTeardown);
        test::clearPendingError();
    }

    // Reads the index field out of each record's raw bytes, in the order the host received them;
    // that order is what the tree test compares.
    std::vector<std::int32_t> recordIds() const {
        std::vector<std::int32_t> ids;
        for (const standin::ParamBytes& record : host.addedRecords())
            ids.push_back(abi::load<std::int32_t>(record.data(), kIndex));
        return ids;
    }

    standin::Host host;
};

TEST_F(ModuleEffectThroughHost, SetUpSendsTheTreeInOrderWithTheReportButtonFirst) {
    const std::vector<std::int32_t> ids = recordIds();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(abi::load<std::int32_t>(host.addedRecords()[0].data(), kType), kTypeButton);
    EXPECT_EQ(ids[0], effectKey(EffectKey::kReportButton).index());
    // The records form a flat list, so nesting shows only in their order: 9111 closes the curve
    // choice after the ease, bounces, powers and two-stage rows. A parameter added or moved in the
    // set-up needs the same change here.
    const std::vector<std::int32_t> expected{
        9001, 9010, 9012, 9015, 9016, 9013, 9014, 9017, 9011, // report button, timing
        9100, 9102, 9103, 9101,                               // pre-blur
        1,    9161, 9162, 9163,                               // main group, reset, variations
        9110, 8022, 9112,                                     // curve choice and drawn curves
        9120, 9122, 9123, 9124, 9125, 9121,                   // ease
        9130, 9132, 9133, 9134, 9131,                         // bounces
        9140, 9142, 9143, 9144, 9145, 9146, 9141,             // powers
        9150, 9152, 9153, 9154, 9155, 9156, 9157, 9151,       // two stages
        9111,                                                 // end of the curve choice
        2,    4,    20,   5,    6,    7,    8,    9,    10,   11, 12, 13, 3, // options
        14,   15,   16,   17,                                                // soft input
        9170, 18,               // note, end of the main group
        9040, 9041,             // the instance's options
        9050, 9052, 9051,       // parameter version
        8026, 8023, 8024, 8025, // layer geometry
    };
    EXPECT_EQ(ids, expected);
    // Ids 9030 to 9034 must not reach the host. The comparison above does not stop the test, so a
    // stray one is also named here by its id.
    for (std::int32_t probe = 9030; probe <= 9034; ++probe)
        EXPECT_EQ(std::count(ids.begin(), ids.end(), probe), 0) << probe;
    std::shared_ptr<EffectInstance> instance;
    getInstance(kModuleEffectId, instance, 0);
    ASSERT_TRUE(instance);
    EXPECT_EQ(instance->params().count(), std::int32_t(ids.size()));
    // The host is told one more than the instance holds: the list above has 75 ids, so the output
    // record must say 76.
    EXPECT_EQ(abi::load<std::uint32_t>(host.outputRecord().data(), abi::output::kParamCount),
              std::uint32_t(instance->params().count() + 1));
}

TEST_F(ModuleEffectThroughHost, TheEaseSetIsChosenFirstAndTheEdgeDefaultIsItsValue) {
    std::shared_ptr<EffectInstance> instance;
    getInstance(kModuleEffectId, instance, 0);
    // The cast is unchecked and relies on kModuleEffectId yielding a ModuleEffect.
    auto& effect = static_cast<ModuleEffect&>(*instance);
    CallContext& context = CallContext::internal();
    const ItemSelector::Item* item = effect.modeSelector().selectedItem(context);
    ASSERT_NE(item, nullptr);
    EXPECT_EQ(item->id, ModuleEffect::kEase);
    EXPECT_EQ(effect.edgeValue(context), 3);
    EXPECT_EQ(effect.edgeValues().size(), 4u); // cut to the number of items
}

// A choice's item label must name what the value at its position does.
TEST(ModuleEffectChoices, ItemLabelsNameWhatTheirValuesDo) {
    // Resolves the message to its text, splits it at the bars and picks a label by 0-based
    // position. A position past the end gives an empty string, so a missing label fails the
    // comparison instead of reading out of bounds.
    const auto item = [](StoredMessage items, std::int32_t position) {
        const juce::StringArray labels =
            juce::StringArray::fromTokens(LocalizedText(items).text(), "|", "");
        return labels[position].toStdString();
    };
    // The enum value is used directly as the label's position, so renumbering the address modes or
    // reordering the items breaks the pairing.
    EXPECT_EQ(item(msg::kEdgeModeItems, std::int32_t(AddressMode::kClampToEdge)), "Extend");
    EXPECT_EQ(item(msg::kEdgeModeItems, std::int32_t(AddressMode::kBorder)), "Transparent");
    EXPECT_EQ(item(msg::kTimingUnitItems, TimingGroup::kSeconds), "Seconds");
    EXPECT_EQ(item(msg::kTimingUnitItems, TimingGroup::kFrames), "Frames");
}

// At 0.5 the height is the square root of 0.75, about 0.866; with the flag set it is one minus
// that, about 0.134. Two bounces over the full range measure a third, while one bounce with both
// shares at 0.5 measures 1.
TEST(ProfileCurve, MeasureAndHeightFollowTheBounces) {
    const ProfileCurve two(2, 0.0f, 1.0f);
    EXPECT_NEAR(two.measure(), 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(two.evaluate(0.5f, false), std::sqrt(0.75f), 1e-6f);
    EXPECT_NEAR(two.evaluate(0.5f, true), 1.0f - std::sqrt(0.75f), 1e-6f);
    EXPECT_NEAR(ProfileCurve(1, 0.5f, 0.5f).measure(), 1.0f, 1e-6f);
}

// The splits lie below, just below, on and above 50, so a conversion that treats the two sides
// differently must still return all six values. The tolerance leaves room for float rounding on
// the way there and back.
TEST(BlendSection, ASnapshotWritesBackTheValuesItCameFrom) {
    for (const float split : {20.0f, 49.0f, 50.0f, 80.0f}) {
        const std::array<float, 6> values{30.0f, 10.0f, split, 2.0f, -5.0f, 40.0f};
        const std::array<float, 6> back = BlendSection::valuesOf(BlendSection::snapshotOf(values));
        for (std::size_t i = 0; i < values.size(); ++i)
            EXPECT_NEAR(back[i], values[i], 1e-4f) << split << " " << i;
    }
}

class ModuleSectionTest : public test::ParamTest {};

TEST_F(ModuleSectionTest, ResetLeavesParametersThatKeepTheirValues) {
    EffectInstance effect{abi::memoryOrderCode("TEST")};
    GroupParam group;
    group.init(&root, ParamKey(1, "Group", 0), ParamKey(2, "Group end", 0), "Group", false, 0);
    ResetSection reset;
    reset.define(effect, &group, ParamKey(3, "Reset", 0), "Reset", "Reset");
    FloatParam plain, kept;
    plain.init(&group, ParamKey(4, "Plain", 0), "Plain", 0.0f, 10.0f, 5.0f, 1, 0);
    plain.setReferenceValue(5.0f);
    kept.init(&group, ParamKey(5, "Kept", 0), "Kept", 0.0f, 10.0f, 5.0f, 1,
              param_flag::kKeepOnReset);
    kept.setReferenceValue(5.0f);
    setUpParams();
    // Both values move from 5 to 9 first, so the outcomes are distinct: a reset that did nothing
    // would leave plain at 9, and one that ignored kKeepOnReset would bring kept back to 5.
    setField<double>(plain, kValue, 9.0);
    setField<double>(kept, kValue, 9.0);
    // The reset runs as it would from a click: a parameter-changed command carrying the reset
    // button's own key.
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { reset.paramChanged(context, reset.key()); });
    EXPECT_EQ(field<double>(plain, kValue), 5.0);
    EXPECT_EQ(field<double>(kept, kValue), 9.0);
}

TEST_F(ModuleSectionTest, ASelectorWhoseDefaultIsMissingStartsAtTheFirstItem) {
    EffectInstance effect{abi::memoryOrderCode("TEST")};
    ParamUiRules rules{effect};
    ItemSelector selector;
    selector.addItem({"One", 10, nullptr});
    selector.addItem({"Two", 20, nullptr});
    // No item has id 99, as the two are 10 and 20, so the selector has to fall back to position 0.
    selector.setDefaultItem(99);
    selector.build(effect, rules, &root,
                   {ParamKey(1, "Sel", 0), ParamKey(2, "Sel end", 0), ParamKey(3, "Choice", 0)},
                   false);
    setUpParams();
    EXPECT_EQ(selector.defaultPosition(), 0);
    // The record counts items from 1, so position 0 is stored as 1. Writing 2 below therefore
    // selects position 1, the item with id 20.
    EXPECT_EQ(field<std::int32_t>(selector.choice(), kValue), 1);
    setField<std::int32_t>(selector.choice(), kValue, 2);
    // The temporary context lives until the end of the full expression, so the item is read while
    // it still exists.
    EXPECT_EQ(selector.selectedItem(*call(abi::command::kRender))->id, 20);
}

} // namespace
} // namespace me
