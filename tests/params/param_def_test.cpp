#include "param_fixture.h"
#include "params/float_param.h"
#include "params/param_kinds.h"
#include "params/point_param.h"
#include "params/seeded_uniform.h"

#include <set>
#include <vector>

namespace me::test {
namespace {

using namespace abi::param;

// A group holding a checkbox, an internal checkbox, a choice list, a button and a nested group;
// then a slider and a point at the root.
class Layout : public ParamTest {
protected:
    // Defines the tree without sending it, which lets a test attach more parameters before it
    // calls setUpParams. The number in each key is what the record later carries in kIndex; it is
    // not the host index.
    Layout() {
        // A group takes two keys because its start and its end are separate records. The true
        // marks it collapsed, and kHidden ends up in the UI flags of both records.
        group.init(&root, ParamKey(100, "Group", 0), ParamKey(101, "Group end", 0), "Group", true,
                   param_flag::kHidden);
        // The first bool is the default and the second the value the host starts with. They differ
        // here, which is what raises kFlagNotDefault in the record.
        box.init(&group, ParamKey(1, "Box", 0), "Box", true, false, param_flag::kDisabled);
        secret.init(&group, ParamKey(2, "Secret", 0), "Secret", true, param_flag::kInternal);
        // The numbers are 0-based items: default item 0 and starting item 2. In the record they
        // become 1 and 3, and the difference between them raises kFlagNotDefault.
        choice.init(&group, ParamKey(3, "Mode", 0), "Mode", "a|b|c", 0, 2,
                    param_flag::kChoiceOption);
        button.init(&group, ParamKey(4, "Go", 0), "Go", "Press", param_flag::kAnimatable);
        inner.init(&group, ParamKey(5, "Inner", 0), ParamKey(6, "Inner end", 0), "Inner", false, 0);
        innerBox.init(&inner, ParamKey(7, "Inner box", 0), "Inner box", false, 0);
        slider.init(&root, ParamKey(8, "Amount", 0), "Amount", -1.0f, 1.0f, 0.5f, 2,
                    param_flag::kDisplay);
        point.init(nullptr, &root, ParamKey(9, "Centre", 0), "Centre", {0.5f, 0.25f}, 0, 0);
    }

    GroupParam group;
    CheckboxParam box;
    CheckboxParam secret;
    ChoiceListParam choice;
    ButtonParam button;
    GroupParam inner;
    CheckboxParam innerBox;
    FloatParam slider;
    PointParam point;
};

TEST_F(Layout, SetUpSendsTheRecordsInDefinitionOrderWithKindsFlagsAndIndexes) {
    setUpParams();
    struct Expected {
        std::int32_t type, index;
        std::uint32_t flags, ui;
    };
    // The secret checkbox has no row, since internal parameters send no record. The button was
    // defined with kAnimatable and so is the one row without kFlagNoAnimation. The inner box
    // starts at its default and therefore lacks kFlagNotDefault, unlike the box and the choice
    // list.
    const std::vector<Expected> expected{
        {kTypeGroupStart, 100, kFlagNoAnimation | kFlagCollapsed, kUiHidden},
        {kTypeCheckbox, 1, kFlagSupervised | kFlagNoAnimation | kFlagNotDefault, kUiDisabled},
        {kTypeChoice, 3, kFlagSupervised | kFlagNoAnimation | kFlagNotDefault, kUiChoiceOption},
        {kTypeButton, 4, kFlagSupervised, 0},
        {kTypeGroupStart, 5, kFlagNoAnimation, 0},
        {kTypeCheckbox, 7, kFlagSupervised | kFlagNoAnimation, 0},
        {kTypeGroupEnd, 6, kFlagNoAnimation, 0},
        {kTypeGroupEnd, 101, kFlagNoAnimation, kUiHidden}, // collapsed marks only the start
        {kTypeFloat, 8, kFlagNoAnimation, 0},
        {kTypePoint, 9, kFlagNoAnimation, 0},
    };
    // Has to stop the test on a mismatch, because the loop below indexes the added records by the
    // length of the expected list.
    ASSERT_EQ(host.addedRecords().size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& record = host.addedRecords()[i];
        SCOPED_TRACE("record " + std::to_string(i));
        EXPECT_EQ(abi::load<std::int32_t>(record.data(), kType), expected[i].type);
        EXPECT_EQ(abi::load<std::int32_t>(record.data(), kIndex), expected[i].index);
        EXPECT_EQ(abi::load<std::uint32_t>(record.data(), kFlags), expected[i].flags);
        EXPECT_EQ(abi::load<std::uint32_t>(record.data(), kUiFlags), expected[i].ui);
    }
    // Host indexes follow the records, one past the host's own input.
    const std::vector<const ParamDef*> order{&group, &box, &choice, &button, &inner, &innerBox};
    // Covers the parameters ahead of the first end record, where list position plus one is still
    // the host index. End records use up indexes too: the two group ends take 7 and 8, so the
    // slider comes at 9 and not at 7.
    for (std::size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(order[i]->hostIndex(), std::int32_t(i) + 1);
    EXPECT_EQ(registry.indexOf(inner.endKey()), 7);
    EXPECT_EQ(registry.indexOf(group.endKey()), 8);
    EXPECT_EQ(slider.hostIndex(), 9);
    EXPECT_EQ(point.hostIndex(), 10);
    // Counts both end keys and leaves out the internal checkbox, which gives the same ten as the
    // records sent.
    EXPECT_EQ(registry.count(), 10);

    // The keys were all built in the same form, so the kind comes from the init of each parameter
    // class and not from the caller.
    EXPECT_EQ(group.key().kind(), param_kind::kGroupStart);
    EXPECT_EQ(group.endKey().kind(), param_kind::kGroupEnd);
    EXPECT_EQ(box.key().kind(), param_kind::kCheckbox);
    EXPECT_EQ(choice.key().kind(), param_kind::kChoiceList);
    EXPECT_EQ(button.key().kind(), param_kind::kButton);
    EXPECT_EQ(point.key().kind(), param_kind::kPoint);
    // The constructor passed only kHidden, so the group's init adds kNotSeeded by itself.
    EXPECT_EQ(group.flags() & param_flag::kNotSeeded, param_flag::kNotSeeded);
}

TEST_F(Layout, RecordsCarryTheirValuesByteForByte) {
    setUpParams();
    // The expected record starts blank and gets just the fields the parameter should fill.
    // Comparing the whole record then also catches a stray value in a field that should have
    // stayed untouched.
    HostParamRecord checkbox;
    checkbox.set<std::int32_t>(kIndex, 1);
    checkbox.set<std::uint32_t>(kUiFlags, kUiDisabled);
    checkbox.set<std::int32_t>(kType, kTypeCheckbox);
    checkbox.setName("Box");
    checkbox.set<std::uint32_t>(kFlags, kFlagSupervised | kFlagNoAnimation | kFlagNotDefault);
    checkbox.set<std::int32_t>(kValue, 0);
    checkbox.set<std::uint8_t>(kCheckboxDefault, 1);
    EXPECT_EQ(HostParamRecord::fromBytes(host.addedRecords()[1].data()), checkbox);

    const auto& list = host.addedRecords()[2];
    HostParamRecord expectedList;
    expectedList.set<std::int32_t>(kIndex, 3);
    expectedList.set<std::uint32_t>(kUiFlags, kUiChoiceOption);
    expectedList.set<std::int32_t>(kType, kTypeChoice);
    expectedList.setName("Mode");
    expectedList.set<std::uint32_t>(kFlags, kFlagSupervised | kFlagNoAnimation | kFlagNotDefault);
    expectedList.set<std::int32_t>(kValue, 3); // host item 2, 1-based
    expectedList.set<std::int16_t>(kChoiceCount, 3);
    expectedList.set<std::int16_t>(kChoiceDefault, 1);
    // The address of the item text cannot be predicted, so it is copied from the record under test
    // to let the whole-record comparison pass. The text behind it is then checked on its own.
    const char* items = abi::load<const char*>(list.data(), kTextPointer);
    expectedList.set<const char*>(kTextPointer, items);
    EXPECT_EQ(HostParamRecord::fromBytes(list.data()), expectedList);
    EXPECT_STREQ(items, "a|b|c");
    // A button keeps its label in the same pointer field that a choice list uses for its items.
    EXPECT_STREQ(abi::load<const char*>(host.addedRecords()[3].data(), kTextPointer), "Press");

    // Record 8 is the slider, because the start and end records of both groups come before it.
    const auto& sliderRecord = host.addedRecords()[8];
    HostParamRecord expectedSlider;
    expectedSlider.set<std::int32_t>(kIndex, 8);
    expectedSlider.set<std::int32_t>(kType, kTypeFloat);
    expectedSlider.setName("Amount");
    expectedSlider.set<std::uint32_t>(kFlags, kFlagNoAnimation);
    expectedSlider.set<double>(kValue, 0.5);
    expectedSlider.set<float>(kFloatMin, -1.0f);
    expectedSlider.set<float>(kFloatMin2, -1.0f);
    expectedSlider.set<float>(kFloatMax, 1.0f);
    expectedSlider.set<float>(kFloatMax2, 1.0f);
    expectedSlider.set<float>(kFloatDefault, 0.5f);
    expectedSlider.set<std::int16_t>(kFloatPrecision, 2);
    expectedSlider.set<std::int16_t>(kFloatDisplay, 1);
    expectedSlider.set<float>(kFloatStep, 0.05f);
    EXPECT_EQ(HostParamRecord::fromBytes(sliderRecord.data()), expectedSlider);

    const auto& pointRecord = host.addedRecords()[9];
    // Points go out as percent in 16.16 fixed point: 0.5 becomes 50 and is stored as 50 * 65536 =
    // 3276800, while 0.25 becomes 25 * 65536 = 1638400. Offset 67 holds the restrict flag, and 68
    // and 72 hold the default x and y.
    EXPECT_EQ(abi::load<std::int32_t>(pointRecord.data(), kValue), 50 << 16);
    EXPECT_EQ(abi::load<std::int32_t>(pointRecord.data(), kPointY), 25 << 16);
    EXPECT_EQ(abi::load<std::uint8_t>(pointRecord.data(), 67), 0);
    EXPECT_EQ(abi::load<std::int32_t>(pointRecord.data(), 68), 50 << 16);
    EXPECT_EQ(abi::load<std::int32_t>(pointRecord.data(), 72), 25 << 16);
}

TEST_F(ParamTest, ARestrictedPointWithItsOwnHostValueSendsEveryByte) {
    PointParam point;
    // The first pair is the default and the second the value the host starts with, so the default
    // lands at offsets 68 and 72 and the start value in kValue and kPointY. kRestrict sets byte 67
    // but does not clamp at set-up: a y of -0.5 still goes out as -50 percent.
    point.init(nullptr, &root, ParamKey(3, "Spot", 0), "Spot", {0.25f, 1.0f}, {0.5f, -0.5f},
               PointParam::kRestrict, 0);
    setUpParams();
    HostParamRecord expected;
    expected.set<std::int32_t>(kIndex, 3);
    expected.set<std::int32_t>(kType, kTypePoint);
    expected.setName("Spot");
    expected.set<std::uint32_t>(kFlags, kFlagNoAnimation | kFlagNotDefault);
    expected.set<std::int32_t>(kValue, 50 << 16);
    expected.set<std::int32_t>(kPointY, -50 * 65536);
    expected.set<std::uint8_t>(67, 1);
    expected.set<std::int32_t>(68, 25 << 16);
    expected.set<std::int32_t>(72, 100 << 16);
    ASSERT_EQ(host.addedRecords().size(), 1u);
    EXPECT_EQ(HostParamRecord::fromBytes(host.addedRecords()[0].data()), expected);
}

TEST_F(Layout, InternalParametersStayOutOfTheHostAndReadTheirDefault) {
    setUpParams();
    // The group given to init supplies the registry but does not become the parent, so a walk over
    // the group's children cannot reach this parameter. Without a record it keeps the host index
    // -1.
    EXPECT_EQ(secret.hostIndex(), -1);
    EXPECT_EQ(secret.parent(), nullptr);
    EXPECT_EQ(std::count(group.children().begin(), group.children().end(), &secret), 0);
    EXPECT_EQ(secret.registry(), &registry);
    // init puts something in front of the name of an internal parameter, so the name cannot be
    // compared directly with the one passed in.
    EXPECT_NE(secret.name(), "Secret");
    EXPECT_TRUE(secret.name().ends_with("Secret"));
    EXPECT_FALSE(registry.contains(secret.key()));
    inCall(abi::command::kParamChanged, [&](CallContext& context) {
        // With no record behind it, the parameter answers with its default of true, and setting it
        // to false is dropped without an error. The call ends with nothing to write back, as the
        // empty write list shows.
        EXPECT_TRUE(secret.boolValue(context));
        secret.setBoolValue(context, false);
        secret.setEnabled(context, false, ParamDef::NameOnToggle::kShowAvailability);
        EXPECT_FALSE(secret.isEnabled(context));
        EXPECT_TRUE(secret.boolValue(context));
    });
    EXPECT_TRUE(host.writes().empty());
}

TEST_F(Layout, ChoiceItemsAreOneBasedInRecordsAndZeroBasedInside) {
    setUpParams();
    // The item is the host value minus one, held within the list: 3 gives 2, 7 would give 6 and is
    // cut to 2, while 0 and -4 would fall below the first item and give 0.
    for (auto [hostValue, item] : {std::pair{3, 2}, {7, 2}, {1, 0}, {0, 0}, {-4, 0}}) {
        setField<std::int32_t>(choice, kValue, hostValue);
        auto context = call(abi::command::kUpdateParamUi);
        EXPECT_EQ(choice.choiceIndex(*context), item) << hostValue;
    }
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { choice.setChoiceIndex(context, 1); });
    EXPECT_EQ(field<std::int32_t>(choice, kValue), 2);

    // The record still holds 2 for item 1, but the callback already hands out 1. Subtracting one
    // again, as is right for a record, would wrongly give item 0. The cache is loaded before the
    // value is read.
    auto context = callback();
    context->paramCache().ensureLoaded(*context);
    EXPECT_EQ(choice.choiceIndex(*context), 1); // the host's callback value is 0-based
}

TEST_F(Layout, HidingOrDisablingAGroupReachesEveryDescendant) {
    setUpParams();
    // The secret checkbox must stay out of this list: its host index of -1 turns into a huge
    // unsigned position, and the record lookup would throw.
    const std::vector<const ParamDef*> inside{&group, &box, &choice, &button, &inner, &innerBox};
    inCall(abi::command::kUpdateParamUi, [&](CallContext& context) {
        group.setVisible(context, false);
        group.setEnabled(context, false, ParamDef::NameOnToggle::kKeep);
    });
    for (const ParamDef* param : inside)
        EXPECT_EQ(uiFlags(*param) & (kUiHidden | kUiDisabled), kUiHidden | kUiDisabled)
            << param->name();
    EXPECT_EQ(uiFlags(slider), 0u);

    inCall(abi::command::kUpdateParamUi, [&](CallContext& context) {
        group.setVisible(context, true);
        group.setEnabled(context, true, ParamDef::NameOnToggle::kKeep);
        // The host's record still says hidden and disabled at this point. These reads see the
        // changes pending in the same call, before inCall writes them back.
        EXPECT_TRUE(innerBox.isVisible(context));
        EXPECT_TRUE(innerBox.isEnabled(context));
    });
    // The group was defined hidden and the box disabled, so showing and enabling the group also
    // clears the flags the definitions had set. The mask is needed because the choice list keeps
    // kUiChoiceOption.
    for (const ParamDef* param : inside)
        EXPECT_EQ(uiFlags(*param) & (kUiHidden | kUiDisabled), 0u) << param->name();
    // Only the copy changes during a render: nothing reaches the host.
    const std::size_t writes = host.writes().size();
    inCall(abi::command::kRender, [&](CallContext& context) { group.setVisible(context, false); });
    EXPECT_EQ(host.writes().size(), writes);
}

TEST_F(Layout, SingleParametersChangeTheirOwnRecordAndCanBeRenamed) {
    setUpParams();
    inCall(abi::command::kUpdateParamUi, [&](CallContext& context) {
        // kShowAvailability swaps the record's name for a notice as well as disabling it. The
        // change stays with this parameter and its own descendants, so the parent group remains
        // enabled.
        innerBox.setEnabled(context, false, ParamDef::NameOnToggle::kShowAvailability);
    });
    EXPECT_EQ(recordName(innerBox), "(not available)");
    EXPECT_EQ(uiFlags(innerBox) & kUiDisabled, kUiDisabled);
    EXPECT_EQ(uiFlags(inner) & kUiDisabled, 0u);

    inCall(abi::command::kUpdateParamUi, [&](CallContext& context) {
        innerBox.setEnabled(context, true, ParamDef::NameOnToggle::kShowAvailability);
        innerBox.setVisible(context, false);
    });
    EXPECT_EQ(recordName(innerBox), "Inner box");
    // Compares all UI flags and not just one bit, which also proves that enabling cleared
    // kUiDisabled.
    EXPECT_EQ(uiFlags(innerBox), kUiHidden);

    // A renamed group keeps its children's names.
    inCall(abi::command::kUpdateParamUi, [&](CallContext& context) {
        inner.setEnabled(context, false, ParamDef::NameOnToggle::kShowAvailability);
    });
    EXPECT_EQ(recordName(inner), "(not available)");
    EXPECT_EQ(recordName(innerBox), "Inner box");

    // The box's record has no hidden bit, yet a callback context reports it as not visible. A
    // false from isVisible in a callback therefore does not mean that the host hides the
    // parameter.
    auto context = callback();
    EXPECT_FALSE(box.isVisible(*context));
    EXPECT_FALSE(root.isVisible(*context));
}

TEST_F(Layout, AParameterBuiltWithoutAParentTakesTheRegistryWhenAttached) {
    CheckboxParam later;
    later.init(nullptr, ParamKey(50, "Later", 0), "Later", false, 0);
    EXPECT_EQ(later.registry(), nullptr);
    EXPECT_EQ(later.hostIndex(), -1);
    // Attaching hands over the parent's registry. It has to happen before set-up, since the host
    // index is given out when the tree is added to the host.
    later.attachToParent(inner);
    EXPECT_EQ(later.registry(), &registry);
    EXPECT_EQ(later.parent(), &inner);
    EXPECT_TRUE(later.isDescendantOf(group));
    EXPECT_FALSE(later.isDescendantOf(slider));
    setUpParams();
    // The new checkbox follows the inner box, which has index 6, and takes 7. That was the place
    // of the inner group's end record, which moves on by one.
    EXPECT_EQ(later.hostIndex(), 7);
}

TEST_F(Layout, AGroupAttachedLaterBringsItsChildrenIntoTheRegistry) {
    GroupParam late;
    CheckboxParam lateBox;
    late.init(nullptr, ParamKey(60, "Late", 0), ParamKey(61, "Late end", 0), "Late", false, 0);
    // The child is added while its group has no registry yet, so attaching the group has to pass
    // the registry down to children it already holds.
    lateBox.init(&late, ParamKey(62, "Late box", 0), "Late box", false, 0);
    late.attachToParent(root);
    EXPECT_EQ(lateBox.registry(), &registry);
    setUpParams();
    // After the ten records of the layout: start, box, end; the host's array agrees.
    EXPECT_EQ(late.hostIndex(), 11);
    EXPECT_EQ(lateBox.hostIndex(), 12);
    EXPECT_EQ(registry.indexOf(late.endKey()), 13);
    // One input of the host's own, ten records of the layout and three of the late group.
    EXPECT_EQ(host.params().size(), 14u);
}

TEST_F(Layout, CheckboxSeededValuesFollowTheirProbability) {
    setUpParams();
    // With a probability of 0 the box is off and with 1 it is on for all forty seeds. These
    // contexts are not applied, so the host's records stay as they were.
    for (std::int32_t seed = 1; seed <= 40; ++seed) {
        auto context = call(abi::command::kParamChanged);
        box.setRandomProbability(0.0f);
        box.applySeededValue(*context, seed, ParamValue());
        EXPECT_FALSE(box.boolValue(*context));
        box.setRandomProbability(1.0f);
        box.applySeededValue(*context, seed, ParamValue());
        EXPECT_TRUE(box.boolValue(*context));
        box.setRandomProbability(0.3f);
        box.applySeededValue(*context, seed, ParamValue());
        // The draw depends on the seed and the key's index. The box is on when the draw is at most
        // the probability: at 0.3, a draw of 0.2 switches it on and one of 0.7 leaves it off.
        EXPECT_EQ(box.boolValue(*context), 0.3 >= seededUnit(seed, box.key().index()));
        // A value passed in replaces the draw, so the result is on for every seed despite the
        // probability of 0.3.
        box.applySeededValue(*context, seed, ParamValue::checkbox(true));
        EXPECT_TRUE(box.boolValue(*context));
    }
}

TEST_F(Layout, ChoiceSeededValuesStayInTheirRange) {
    setUpParams();
    {
        auto update = call(abi::command::kUpdateParamUi);
        choice.setRandomRange(*update, 2, 2); // not during set-up: ignored
        auto setUp = call(abi::command::kParamSetup);
        choice.setRandomRange(*setUp, 1, 2);
    }
    // Two hundred seeds give both items a chance to turn up. The exact set shows that both ends of
    // the range are included and that item 0 is not drawn.
    std::set<std::int32_t> seen;
    for (std::int32_t seed = 1; seed <= 200; ++seed) {
        auto context = call(abi::command::kParamChanged);
        choice.applySeededValue(*context, seed, ParamValue());
        seen.insert(choice.choiceIndex(*context));
    }
    EXPECT_EQ(seen, (std::set<std::int32_t>{1, 2}));
    auto context = call(abi::command::kParamChanged);
    // A value passed in is held to the whole list and not to the random range of 1 to 2: -3 gives
    // item 0, which a draw could not give, and 8 gives the last item, 2.
    choice.applySeededValue(*context, 1, ParamValue::integer(-3));
    EXPECT_EQ(choice.choiceIndex(*context), 0);
    choice.applySeededValue(*context, 1, ParamValue::integer(8));
    EXPECT_EQ(choice.choiceIndex(*context), 2);
}

TEST(ChoiceItems, CodedItemsFindTheirPositionsAndFillMissingCodes) {
    ChoiceListParam list;
    // The codes run parallel to the items, and the default is named by its code. It is stored as a
    // position, so a default code of 2 becomes item 1.
    list.setItems(nullptr, ParamKey(1, "View", 0), "View", "a|b|c|d", {1, 2}, 2, 5, 0);
    EXPECT_EQ(list.count(), 4);
    EXPECT_EQ(list.defaultItem(), 1);                                 // where code 2 is
    EXPECT_EQ(list.codes(), (std::vector<std::int32_t>{1, 2, 2, 2})); // filled with code 2
    list.setItems(nullptr, ParamKey(1, "View", 0), "View", "a", {0, 1, 2}, 7, 1, 0);
    EXPECT_EQ(list.defaultItem(), 0);                      // code 7 is absent
    EXPECT_EQ(list.codes(), std::vector<std::int32_t>{0}); // cut to the items
    // Defined again without codes, the list has none: no code of an item beyond the old ones.
    list.init(nullptr, ParamKey(1, "View", 0), "View", "a|b|c", 2, 0);
    EXPECT_TRUE(list.codes().empty());
    // The default item is 2 but there are no codes to index, so the answer has to be 0 and not an
    // element past the end of an empty list.
    EXPECT_EQ(list.itemCode(CallContext::internal()), 0);
}

TEST_F(ParamTest, ChangeFlagRaisesTheOutputFlagOnlyForCommandCallsThatCannotWrite) {
    ParamChangeFlag flag;
    // mark sets the flag, get reads it and leaves it set, and take reads and clears it, which is
    // why the second take answers false.
    flag.mark();
    EXPECT_TRUE(flag.get());
    EXPECT_TRUE(flag.take());
    EXPECT_FALSE(flag.take());

    auto writable = call(abi::command::kParamChanged);
    // A parameter-change call can write its changes back itself, so marking leaves both the flag
    // and the host's output flags alone.
    flag.mark(writable.get());
    EXPECT_FALSE(flag.get());
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags), 0u);

    auto update = call(abi::command::kUpdateParamUi);
    flag.mark(update.get());
    EXPECT_TRUE(flag.take());
    EXPECT_EQ(host.outputRecord().get<std::uint32_t>(abi::output::kFlags),
              abi::output::kFlagParamsChanged);

    // A callback has no output record: only the byte is set.
    auto gpu = callback();
    flag.mark(gpu.get());
    EXPECT_TRUE(flag.get());
    CallContext internal;
    flag.mark(&internal);
}

} // namespace
} // namespace me::test
