// Parameter set-up, value reads and write-back of a small effect, driven through the command
// entry and the callbacks by the host stand-in.

#include "effects/effect_instance.h"
#include "effects/effect_registry.h"
#include "error_capture.h"
#include "host/call_context.h"
#include "host_standin.h"
#include "params/float_param.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"
#include "params/point_param.h"
#include "params/seed_section.h"

#include <gtest/gtest.h>

extern "C" std::int32_t commandEntry(std::uint32_t, void*, void*, void*, void*, void*);
extern "C" std::int32_t getCallbackTable(std::uint32_t, void*, std::int32_t, void*,
                                         me::abi::HostFn*, void*);

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using namespace abi::param;

constexpr std::uint32_t kEffectId = abi::memoryOrderCode("AAAA"); // below K7RB: current

// Host indexes of the layout below, in the order its records are built.
enum Index : std::int32_t {
    // Starts at 1 because index 0 is the host's own input. The order must match defineParameters,
    // with two rows for the seed section and none for the internal parameter. The last index
    // therefore equals the number of records.
    kShowLook = 1,
    kLook,
    kSeedButton,
    kSeed,
    kSoftness,
    kSteps,
    kShape,
    kCentre,
    kLookEnd,
    kRecordCount = kLookEnd
};

// A small effect whose tree, rules and change handler are reached through the entry points alone.
// The tests fetch the instance afterwards to look at its indexes and at the values its last render
// saw.
class LayoutEffect : public EffectInstance {
public:
    LayoutEffect() : EffectInstance(kEffectId) {}

    bool hasDynamicLayout() override { return true; }
    void defineParameters() override {
        showLook.init(&root, ParamKey(1, "Show look", 0), "Show look", true, 0);
        look.init(&root, ParamKey(2, "Look", 0), ParamKey(3, "Look end", 0), "Look", false, 0);
        // The section gets the effect and the rule table as well as its parent. Its first key has
        // no record; the button and the seed slider are the two rows the host sees.
        seed.init(*this, rules, &look, ParamKey(4, "Seed section", 0), ParamKey(5, "New look", 0),
                  ParamKey(6, "Seed", 0), "New look", "Draw", "Seed");
        softness.init(&look, ParamKey(7, "Softness", 0), "Softness", 0.0f, 100.0f, 25.0f, 1, 0);
        steps.initFromInts(&look, ParamKey(8, "Steps", 0), "Steps", 1, 10, 3, 0);
        shape.init(&look, ParamKey(9, "Shape", 0), "Shape", "Round|Square|Star", 1, 0);
        centre.init(this, &look, ParamKey(10, "Centre", 0), "Centre", {0.5f, 0.5f},
                    PointParam::kRestrict, 0);
        // Internal, so it has no host index and reads as its default of 1.5 in a render.
        secret.init(&look, ParamKey(11, "Secret", 0), "Secret", 1.0f, 2.0f, 1.5f, 1,
                    param_flag::kInternal);
        // Runs at each UI update and reads the checkbox anew. The checkbox sits outside the group
        // it controls; inside, it would vanish together with the group and could not be switched
        // on again.
        rules.setStateRule(look, [this](const Version&, CallContext& context) {
            return showLook.boolValue(context) ? ui_state::kShow : ui_state::kHide;
        });
    }
    void addParametersToHost(CallContext& context) override { root.addToHost(context); }
    void activateParamUiRules() override { rules.activate(); }
    // Runs inside the host's parameter-change call, so the new step count returns to the host with
    // that call. Items are 0-based here: 2 is the star, which the host stores as 3.
    void onParamChanged(CallContext& context, const ParamKey& key) override {
        // Steps follow the shape: a star has five.
        if (key == shape.key() && shape.choiceIndex(context) == 2)
            steps.setFloatValueInt(context, 5);
    }
    // Keeps the values it reads instead of drawing, in an order the tests rely on: position 4 is
    // the point's x and position 5 the internal parameter.
    bool renderFrame(CallContext& context) override {
        rendered = {softness.floatValue(context),      float(steps.intValue(context)),
                    float(shape.choiceIndex(context)), showLook.boolValue(context) ? 1.0f : 0.0f,
                    centre.pointValue(context).x,      secret.floatValue(context)};
        return true;
    }

    ParamUiRules rules{*this};
    // The registry belongs to the base class, which is complete before the members are built, so
    // the root can take it here.
    ParamRoot root{params()};
    CheckboxParam showLook;
    GroupParam look;
    SeedSection seed;
    FloatParam softness;
    FloatParam steps{param_kind::kWholeFloat};
    ChoiceListParam shape;
    PointParam centre;
    FloatParam secret;
    std::vector<float> rendered;
};

// Initialising this constant registers the factory before main starts the tests, so the entry
// points can create the effect from its id.
const bool kRegistered = [] {
    registerEffectFactory(kEffectId, [] { return std::make_unique<LayoutEffect>(); });
    return true;
}();

class ParamsThroughHost : public ::testing::Test {
protected:
    // Global set-up comes before parameter set-up, as in a real host. These are EXPECT checks
    // because the ASSERT forms return from the function, which a constructor does not allow.
    ParamsThroughHost() : host({&commandEntry, &getCallbackTable}) {
        clearPendingError();
        EXPECT_EQ(host.command(abi::command::kGlobalSetup), 0);
        EXPECT_EQ(host.command(abi::command::kParamSetup), 0);
    }
    ~ParamsThroughHost() override { clearPendingError(); }
    template <typename T>
    T value(std::int32_t index, std::size_t offset = kValue) {
        return abi::load<T>(host.params().at(std::size_t(index)).data(), offset);
    }
    template <typename T>
    void setValue(std::int32_t index, T v, std::size_t offset = kValue) {
        abi::store<T>(host.params().at(std::size_t(index)).data(), offset, v);
    }
    std::uint32_t ui(std::int32_t index) { return value<std::uint32_t>(index, kUiFlags); }
    bool written(std::int32_t index) {
        for (const auto& [i, record] : host.writes())
            if (i == index)
                return true;
        return false;
    }

    Host host;
};

TEST_F(ParamsThroughHost, SetUpHandsTheHostItsRecordsInDefinitionOrder) {
    struct Expected {
        std::int32_t type;
        const char* name;
        std::uint32_t flags;
    };
    // Supervised records are the checkbox, the button, the seed and the choice list; the other
    // sliders, the point and both group records are plain. The group's end record repeats the
    // group's name.
    constexpr std::uint32_t kPlain = kFlagNoAnimation, kSupervisedPlain = kFlagSupervised | kPlain;
    const std::vector<Expected> expected{{kTypeCheckbox, "Show look", kSupervisedPlain},
                                         {kTypeGroupStart, "Look", kPlain},
                                         {kTypeButton, "New look", kSupervisedPlain},
                                         {kTypeFloat, "Seed", kSupervisedPlain},
                                         {kTypeFloat, "Softness", kPlain},
                                         {kTypeFloat, "Steps", kPlain},
                                         {kTypeChoice, "Shape", kSupervisedPlain},
                                         {kTypePoint, "Centre", kPlain},
                                         {kTypeGroupEnd, "Look", kPlain}};
    ASSERT_EQ(host.addedRecords().size(), expected.size());
    ASSERT_EQ(host.params().size(), expected.size() + 1); // after the host's own input
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        const unsigned char* record = host.addedRecords()[i].data();
        EXPECT_EQ(abi::load<std::int32_t>(record, kType), expected[i].type);
        EXPECT_STREQ(reinterpret_cast<const char*>(record + kName), expected[i].name);
        EXPECT_EQ(abi::load<std::uint32_t>(record, kFlags), expected[i].flags);
        // The point is left out because the host rewrites its percent as a position, so its kept
        // copy no longer equals the record that was sent.
        if (expected[i].type != kTypePoint) {
            EXPECT_EQ(host.params()[i + 1], host.addedRecords()[i]);
        }
    }
    // The host keeps the point's percent as positions on its layer, and it reads back as set.
    EXPECT_EQ(value<std::int32_t>(kCentre), 960 * 65536);
    EXPECT_EQ(value<std::int32_t>(kCentre, kPointY), 540 * 65536);
    EXPECT_EQ(value<std::int32_t>(kCentre, abi::param::kPointDefaultY), 540 * 65536);
    // The render has to come first, as it fills the list of values checked below. The cast is
    // sound because the factory for this id creates a LayoutEffect.
    ASSERT_EQ(host.render(), 0u);
    std::shared_ptr<EffectInstance> instance;
    getInstance(kEffectId, instance, 0);
    auto& effect = static_cast<LayoutEffect&>(*instance);
    EXPECT_EQ(effect.shape.hostIndex(), kShape);
    EXPECT_EQ(effect.params().indexOf(effect.look.endKey()), kLookEnd);
    EXPECT_EQ(effect.params().count(), kRecordCount);
    // The position 960 on a layer 1920 wide reads back as 0.5, the fraction the point was defined
    // with.
    EXPECT_EQ(effect.rendered.at(4), 0.5f);
    EXPECT_EQ(ui(kSeed), kUiHidden); // the seed row starts hidden
    EXPECT_EQ(value<std::int32_t>(kShape), 2);
    EXPECT_EQ(value<std::int16_t>(kShape, kChoiceCount), 3);
    EXPECT_EQ(value<std::uint8_t>(kCentre, abi::param::kPointRestrict), 1);

    // A second set-up gives the same records and indexes.
    ASSERT_EQ(host.command(abi::command::kParamSetup), 0);
    ASSERT_EQ(host.addedRecords().size(), 2 * expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(host.addedRecords()[i], host.addedRecords()[i + expected.size()]) << i;
}

TEST_F(ParamsThroughHost, ValuesAreReadFromAndWrittenBackToTheHostsRecords) {
    // Changing the record and then calling paramChanged imitates the user: the host stores the new
    // value first and then tells the effect which index changed.
    setValue<std::int32_t>(kShape, 3); // 1-based: the star
    ASSERT_EQ(host.paramChanged(kShape), 0);
    EXPECT_TRUE(written(kSteps));
    EXPECT_EQ(value<double>(kSteps), 5.0);
    EXPECT_EQ(value<std::int32_t>(kSteps, kIndex) & 1, 0); // the stand-in took the change

    // A restricted point dragged outside comes back clamped.
    setValue<std::int32_t>(kCentre, 1920 * 12 / 10 * 65536);
    setValue<std::int32_t>(kCentre, -10 * 65536, kPointY);
    ASSERT_EQ(host.paramChanged(kCentre), 0);
    EXPECT_EQ(value<std::int32_t>(kCentre), 1920 * 65536);
    EXPECT_EQ(value<std::int32_t>(kCentre, kPointY), 0);

    // The render callback reads the host's values through its cache.
    setValue<double>(kSoftness, 62.5);
    ASSERT_EQ(host.render(), 0u);
    std::shared_ptr<EffectInstance> instance;
    getInstance(kEffectId, instance, 0);
    const auto& rendered = static_cast<LayoutEffect&>(*instance).rendered;
    // Includes what the earlier steps left behind: 5 steps and item 2 from the star, and an x of
    // 1.0 from the point clamped to the right edge. The last value is the internal parameter's
    // default.
    EXPECT_EQ(rendered, (std::vector<float>{62.5f, 5.0f, 2.0f, 1.0f, 1.0f, 1.5f}));
}

TEST_F(ParamsThroughHost, HidingTheGroupReachesItsChildrenAndShowingKeepsTheSeedHidden) {
    // Only the record is changed, without a parameter-change call. The UI update alone must read
    // the checkbox and apply the rule.
    setValue<std::int32_t>(kShowLook, 0);
    ASSERT_EQ(host.command(abi::command::kUpdateParamUi), 0);
    for (std::int32_t index : {kLook, kSeedButton, kSeed, kSoftness, kSteps, kShape, kCentre})
        EXPECT_EQ(ui(index) & kUiHidden, kUiHidden) << index;
    EXPECT_EQ(ui(kShowLook), 0u);

    setValue<std::int32_t>(kShowLook, 1);
    ASSERT_EQ(host.command(abi::command::kUpdateParamUi), 0);
    // The seed is missing from this list on purpose. Showing a group clears the hidden flag of its
    // descendants, so the seed's row has to be hidden again after that, as long as its value is 0.
    for (std::int32_t index : {kLook, kSeedButton, kSoftness, kSteps, kShape, kCentre})
        EXPECT_EQ(ui(index), 0u) << index;
    EXPECT_EQ(ui(kSeed), kUiHidden); // no seed yet
}

TEST_F(ParamsThroughHost, ANewSeedFillsTheGroupAndAManualChangeClearsIt) {
    // The button carries no value; reporting it as changed is the press that draws a seed and
    // fills the group from it.
    ASSERT_EQ(host.paramChanged(kSeedButton), 0);
    const auto seed = std::int32_t(value<double>(kSeed));
    ASSERT_GE(seed, 1);
    ASSERT_LE(seed, SeedSection::kMaxSeed);
    EXPECT_EQ(ui(kSeed), 0u); // shown now that there is a seed
    const double softness = value<double>(kSoftness);

    // The stored seed gives the same values again.
    setValue<double>(kSoftness, 1.0);
    ASSERT_EQ(host.paramChanged(kSeed), 0);
    EXPECT_EQ(value<double>(kSoftness), softness);
    EXPECT_EQ(value<double>(kSeed), double(seed));

    // The user moves a slider of the group: the seed goes back to 0 and its row hides.
    setValue<double>(kSoftness, 10.0);
    ASSERT_EQ(host.paramChanged(kSoftness), 0);
    EXPECT_EQ(value<double>(kSeed), 0.0);
    EXPECT_EQ(ui(kSeed), kUiHidden);
    EXPECT_EQ(value<double>(kSoftness), 10.0);
}

} // namespace
} // namespace me
