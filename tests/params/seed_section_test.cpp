/*
 * Tests how one seed number fills the parameters of a group, and how the section's button and seed
 * parameter drive that. The fixture builds a group with several kinds of parameter, one flagged as
 * not seeded, plus a parameter outside it. Most checks run an action in a parameter-changed call,
 * collect the resulting values in a map and compare it with direct draws or with another run. The
 * remaining ones follow the stored seed, where 0 stands for none.
 */
#include "effects/effect_instance.h"
#include "param_fixture.h"
#include "params/point_param.h"
#include "params/seed_section.h"
#include "params/seeded_uniform.h"

#include <cmath>
#include <map>

namespace me::test {
namespace {

using namespace abi::param;

// The parameter indexes matter beyond identity: each is part of the engine seed and serves as the
// key in the collected map, so changing one changes the expected draws.
class SeedTest : public ParamTest {
protected:
    SeedTest() {
        group.init(&root, ParamKey(1, "Look", 0), ParamKey(2, "Look end", 0), "Look", false, 0);
        section.init(effect, rules, &group, ParamKey(3, "Seed section", 0), ParamKey(4, "New", 0),
                     ParamKey(5, "Seed", 0), "New look", "Draw", "Seed");
        amount.init(&group, ParamKey(10, "Amount", 0), "Amount", 0.0f, 100.0f, 50.0f, 1, 0);
        count.initFromInts(&group, ParamKey(11, "Count", 0), "Count", 1, 20, 4, 0);
        flip.init(&group, ParamKey(12, "Flip", 0), "Flip", false, 0);
        mode.init(&group, ParamKey(13, "Mode", 0), "Mode", "a|b|c|d", 0, 0);
        centre.init(nullptr, &group, ParamKey(14, "Centre", 0), "Centre", {0.5f, 0.5f}, 0, 0);
        fixed.init(&group, ParamKey(15, "Fixed", 0), "Fixed", 0.0f, 1.0f, 0.5f, 2,
                   param_flag::kNotSeeded);
        // Hangs from root instead of group, so walking the group must leave it at 0.5.
        outside.init(&root, ParamKey(20, "Outside", 0), "Outside", 0.0f, 1.0f, 0.5f, 2, 0);
        rules.activate();
        setUpParams();
    }

    // Every value of the group after a call that ran body.
    template <typename Body>
    std::map<std::int32_t, double> valuesAfter(Body&& body) {
        std::int32_t changed = 0;
        auto context = call(abi::command::kParamChanged, &changed);
        body(*context);
        std::map<std::int32_t, double> values;
        for (const FloatParam* param : {&amount, &count, &fixed})
            values[param->key().index()] = param->floatValue(*context);
        values[12] = flip.boolValue(*context);
        values[13] = mode.choiceIndex(*context);
        values[14] = centre.pointValue(*context).x;
        // A point has two axes but one index, so y is filed under the negated index, which no
        // parameter here uses.
        values[-14] = centre.pointValue(*context).y;
        values[20] = outside.floatValue(*context);
        return values;
    }

    // Must stay above rules, which is constructed from it; members are initialised in the order of
    // declaration.
    EffectInstance effect{abi::memoryOrderCode("TEST")};
    ParamUiRules rules{effect};
    GroupParam group;
    SeedSection section;
    FloatParam amount;
    FloatParam count{param_kind::kWholeFloat};
    CheckboxParam flip;
    ChoiceListParam mode;
    PointParam centre;
    FloatParam fixed;
    FloatParam outside;
};

TEST_F(SeedTest, OneSeedGivesTheSameValuesInAnyOrder) {
    const std::int32_t seed = 4711;
    const auto walked = valuesAfter(
        [&](CallContext& context) { applySeededValues(section, group, context, seed); });
    // The same draws one by one, last parameter first.
    const auto reversed = valuesAfter([&](CallContext& context) {
        for (ParamDef* param :
             std::initializer_list<ParamDef*>{&centre, &mode, &flip, &count, &amount})
            param->applySeededValue(context, seed, ParamValue());
    });
    EXPECT_EQ(walked, reversed);

    // Each value is the draw of its own engine: seed + index * 100 (+ salt).
    EXPECT_FLOAT_EQ(walked.at(10), seededUniform(0.0f, 100.0f, seed, 10, 0, 0.1f));
    // The draw moves in steps of 0.1 and is rounded to a whole number afterwards, so 3.6 would
    // become 4. Its engine starts at 4711 + 11 * 100 = 5811.
    EXPECT_EQ(walked.at(11), std::round(seededUniform(1.0f, 20.0f, seed, 11, 0, 0.1f)));
    EXPECT_EQ(walked.at(12), CheckboxParam::kDefaultProbability >= seededUnit(seed, 12));
    // Four items give the range 0 to 3; the step of 1 lets the last item occur, as an unstepped
    // integer draw never reaches its high bound.
    EXPECT_EQ(walked.at(13), seededUniform(0, 3, seed, 13, 0, 1));
    EXPECT_NEAR(walked.at(-14), seededUniform(0.0f, 1.0f, seed, 14, 1, 0.0f), 1e-4);
    // Not seeded: definition flag 0x10, or outside the group.
    EXPECT_FLOAT_EQ(walked.at(15), 0.5f);
    EXPECT_FLOAT_EQ(walked.at(20), 0.5f);
    EXPECT_NE(walked, valuesAfter([&](CallContext& context) {
                  applySeededValues(section, group, context, seed + 1);
              }));
}

// State rules outrank the definition: fixed is drawn despite kNotSeeded, while amount, normally
// seeded, keeps its default of 50.
TEST_F(SeedTest, StateFlagsForceOrForbidSeededValues) {
    rules.setStateRule(fixed, [](const Version&, CallContext&) { return ui_state::kForceSeeded; });
    rules.setStateRule(amount, [](const Version&, CallContext&) { return ui_state::kNeverSeeded; });
    const auto values =
        valuesAfter([&](CallContext& context) { applySeededValues(section, group, context, 77); });
    EXPECT_FLOAT_EQ(values.at(10), 50.0f);
    EXPECT_FLOAT_EQ(values.at(15),
                    std::round(seededUniform(0.0f, 1.0f, 77, 15, 0, 0.1f) * 1e6f) / 1e6f);
}

TEST_F(SeedTest, ValueSourcesAndLinkedParametersFollowTheWalk) {
    std::vector<std::int32_t> order;
    mode.setValueSource([&](CallContext&, const CallbackArgs& args) {
        order.push_back(args.index);
        EXPECT_EQ(args.seedMinusOne, 8);
        EXPECT_FLOAT_EQ(args.normalisedSeed, 8.0f / kSeedNormaliser);
        EXPECT_EQ(args.sectionKey, &section.key());
        // The list has items 0 to 3, so 9 ends up as 3.
        return ParamValue::integer(9); // clamped to the last item
    });
    amount.setValueSource([&](CallContext&, const CallbackArgs&) {
        ADD_FAILURE() << "a slider uses its own range";
        return ParamValue();
    });
    // A linked parameter goes first; one outside the group never.
    count.addLinked(mode);
    count.addLinked(outside);
    const auto values =
        valuesAfter([&](CallContext& context) { applySeededValues(section, group, context, 9); });
    // One entry shows that mode is handled once, although the walk can reach it both as a link of
    // count and as a member of the group.
    EXPECT_EQ(order, std::vector<std::int32_t>{13});
    EXPECT_EQ(values.at(13), 3);
    EXPECT_FLOAT_EQ(values.at(20), 0.5f);
}

TEST_F(SeedTest, TheButtonDrawsAStoredSeedAndAHandChangeClearsIt) {
    std::int32_t seed = 0;
    const auto drawn = valuesAfter([&](CallContext& context) {
        // Reporting the button's key is all it takes to draw a seed, store it and apply it. The
        // stored seed is read inside the same call.
        effect.paramChanged(context, section.button().key());
        seed = section.storedSeed(context);
        EXPECT_EQ(section.seedRule(context), ui_state::kShow);
    });
    ASSERT_GE(seed, 1);
    ASSERT_LE(seed, SeedSection::kMaxSeed);
    // Applying the stored seed again must give the same map, which proves that the button used the
    // very seed it kept.
    EXPECT_EQ(drawn, valuesAfter([&](CallContext& context) {
                  applySeededValues(section, group, context, seed);
              }));

    auto context = call(abi::command::kParamChanged);
    section.seedParam().setFloatValueInt(*context, 321);
    // Changing the seed or a parameter that is not seeded keeps it; a seeded one clears it.
    effect.paramsPropagated(*context, {section.seedParam().key(), amount.key()});
    effect.paramsPropagated(*context, {fixed.key(), outside.key()});
    EXPECT_EQ(section.storedSeed(*context), 321);
    effect.paramsPropagated(*context, {amount.key()});
    EXPECT_EQ(section.storedSeed(*context), 0);
    EXPECT_EQ(section.seedRule(*context), ui_state::kHide);
}

TEST_F(SeedTest, ChangingTheSeedAppliesIt) {
    const auto values = valuesAfter([&](CallContext& context) {
        // The write comes first because paramChanged receives only the key and has to take the
        // seed from the parameter.
        section.seedParam().setFloatValueInt(context, 1234);
        effect.paramChanged(context, section.seedParam().key());
    });
    EXPECT_EQ(values, valuesAfter([&](CallContext& context) {
                  applySeededValues(section, group, context, 1234);
              }));
}

// 0 must not be drawn, since a section reports 0 once its seed has been cleared.
TEST(SeedDraws, NewSeedsStayInsideTheSeedRange) {
    for (int i = 0; i < 10000; ++i) {
        const std::int32_t seed = drawNewSeed();
        ASSERT_GE(seed, 1);
        ASSERT_LE(seed, SeedSection::kMaxSeed);
    }
}

} // namespace
} // namespace me::test
