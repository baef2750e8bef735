/*
 * Checks which view a render shows while a slider is dragged: the stored one, an alternative one,
 * or the live one bound to the slider that changed. The fixture registers its parameters, binds
 * only the first slider to the live view and fakes the mouse buttons. A test sets the buttons,
 * sends a change through the effect and then resolves or renders in a render call. That order
 * matters, because a change made before the button is down does not start the live view.
 */
#include "effects/effect_instance.h"
#include "param_fixture.h"
#include "params/adjustment_view.h"
#include "params/float_param.h"
#include "params/param_kinds.h"

#include <vector>

namespace me::test {
namespace {

// Keeps every applied view with its flag, so a test can tell a render that applied nothing from
// one that applied the wrong value.
template <typename Value>
struct RecordingTarget : AdjustmentViewTarget<Value> {
    int viewMode(CallContext&, const RenderContext*, void*) override { return mode; }
    void applyView(Value value, bool adjusting, void*) override {
        applied.push_back({value, adjusting});
    }
    // Returned to the view as it is: with 0 the live view may be applied, with 2 the stored view
    // stays.
    int mode = 0;
    std::vector<std::pair<Value, bool>> applied;
};

class AdjustmentViewTest : public ParamTest {
protected:
    using View = AdjustmentView<std::int32_t>;
    // Three different values, so that a wrong pick shows in the result.
    static constexpr std::int32_t kStored = 1, kAlt = 2, kLive = 7;

    AdjustmentViewTest() {
        slider.init(&root, ParamKey(1, "Softness", 0), "Softness", 0, 100, 10, 1, 0);
        other.init(&root, ParamKey(2, "Other", 0), "Other", 0, 100, 10, 1, 0);
        choice.setItems(&root, ParamKey(3, "View", 0), "View", "Result|Mask|Plain", {0, 1, 2}, 0, 0,
                        0);
        adjustingToggle.init(&root, ParamKey(4, "Adjusting", 0), "Adjusting", true, 0);
        output.init(&root, ParamKey(5, "Output", 0), "Output", true, 0);
        setUpParams();
        view.init(effect, kStored, kAlt, &target);
        view.track(slider.key(), kLive);
    }
    // The view is not called here: it learns of the change through the effect it was given in
    // init.
    void change(const ParamDef& param) {
        inCall(abi::command::kParamChanged,
               [&](CallContext& context) { effect.paramChanged(context, param.key()); });
    }
    // Each resolve gets a fresh render call, so nothing can carry over from one to the next in the
    // call context.
    View::Resolution resolve(int itemCode = 0, bool activateAll = true) {
        auto context = call(abi::command::kRender);
        return view.resolve(*context, activateAll, itemCode);
    }
    // The adjusting flag does not say that the live view shows: the tests expect false with kLive,
    // and true with kAlt or with item code 2.
    void expect(const View::Resolution& r, bool apply, bool adjusting, std::int32_t value) {
        EXPECT_EQ(r.apply, apply);
        EXPECT_EQ(r.adjusting, adjusting);
        EXPECT_EQ(r.value, value);
    }
    // The host counts items from 1 while the item codes start at 0, so a host value of 3 picks
    // "Plain", code 2.
    void chooseView(std::int32_t hostValue) {
        setField<std::int32_t>(choice, abi::param::kValue, hostValue);
    }

    EffectInstance effect{abi::memoryOrderCode("TEST")};
    SettableMouseButtons buttons;
    RecordingTarget<std::int32_t> target;
    // Built from buttons, so it must be declared after them; later setLeft calls are seen by the
    // view.
    View view{buttons};
    FloatParam slider;
    FloatParam other;
    ChoiceListParam choice;
    CheckboxParam adjustingToggle;
    CheckboxParam output;
};

TEST_F(AdjustmentViewTest, OnlyATrackedChangeWithTheButtonHeldSwitchesTheView) {
    change(slider); // button up
    expect(resolve(), false, false, kStored);
    buttons.setLeft(true);
    change(other);
    expect(resolve(), false, false, kStored);
    change(slider);
    expect(resolve(), true, false, kLive);
    expect(resolve(0, false), false, false, kStored); // the render does not activate callbacks
    // Released: the next render shows the stored view without another change.
    buttons.setLeft(false);
    expect(resolve(), false, false, kStored);
    // Holding the button again does not bring the live view back; that takes a new tracked change.
    buttons.setLeft(true);
    expect(resolve(), false, false, kStored);
}

TEST_F(AdjustmentViewTest, WithSwappedButtonsTheRightOneCounts) {
    buttons.setSwapped(true);
    // With the buttons swapped, holding the left one must count as no button at all.
    buttons.setLeft(true);
    change(slider);
    expect(resolve(), false, false, kStored);
    buttons.setRight(true);
    change(slider);
    expect(resolve(), true, false, kLive);
}

TEST_F(AdjustmentViewTest, TheViewChoiceSelectsByItemCode) {
    buttons.setLeft(true);
    change(slider);
    view.setViewChoice(&choice);
    chooseView(3); // code 2: the stored view even while adjusting
    expect(resolve(), false, true, kStored);
    chooseView(2); // code 1: the alternative view, but not while adjusting
    expect(resolve(), true, false, kLive);
    // The choice still has code 1, so letting go is enough to move from the live view to the
    // alternative one.
    buttons.setLeft(false);
    expect(resolve(), true, true, kAlt);
    chooseView(1);
    expect(resolve(), false, false, kStored);
    // An explicit code wins over the choice; the output toggle rides along.
    view.setOutputToggle(&output);
    // The choice is back at code 0, so kAlt can only come from the code passed here.
    View::Resolution r = resolve(1);
    expect(r, true, true, kAlt);
    EXPECT_TRUE(r.outputToggle);
}

TEST_F(AdjustmentViewTest, RenderAppliesThroughTheTargetAndTheToggleMirrorsTheButton) {
    view.setAdjustingToggle(&adjustingToggle);
    buttons.setLeft(true);
    change(slider);
    EXPECT_EQ(field<std::int32_t>(adjustingToggle, abi::param::kValue), 1);
    {
        auto context = call(abi::command::kRender);
        view.render(*context, nullptr, true, nullptr);
    }
    ASSERT_EQ(target.applied.size(), 1u);
    EXPECT_EQ(target.applied[0], std::make_pair(kLive, false));

    // A target in mode 2 keeps the stored view, and so does a toggle that is off.
    target.mode = 2;
    change(slider);
    expect(resolve(), false, false, kStored);
    // Back to 0, so that from here on the toggle alone can hold the view back.
    target.mode = 0;
    buttons.setLeft(false);
    // A change of an untracked parameter also refreshes the toggle, which now has to show the
    // released button.
    change(other);
    EXPECT_EQ(field<std::int32_t>(adjustingToggle, abi::param::kValue), 0);
    buttons.setLeft(true);
    change(slider);
    EXPECT_EQ(field<std::int32_t>(adjustingToggle, abi::param::kValue), 1);
    // Switched off behind the view's back, with the button still held and the live view due, so
    // the render below has only the toggle to stop it.
    setField<std::int32_t>(adjustingToggle, abi::param::kValue, 0);
    auto context = call(abi::command::kRender);
    view.render(*context, nullptr, true, nullptr);
    EXPECT_EQ(target.applied.size(), 1u);
}

TEST_F(ParamTest, TheByteVariantBehavesAlike) {
    EffectInstance effect(abi::memoryOrderCode("TEST"));
    SettableMouseButtons buttons;
    RecordingTarget<std::uint8_t> target;
    AdjustmentView<std::uint8_t> view(buttons);
    view.init(effect, 3, 4, &target);
    // No parameter is registered: the view matches a change by its key, so a bare key is enough.
    // The live value 200 would turn into -56 in a signed byte.
    const ParamKey key(1, "Tracked", 15);
    view.track(key, 200);
    buttons.setLeft(true);
    auto context = call(abi::command::kParamChanged);
    effect.paramChanged(*context, key);
    view.render(*context, nullptr, true, nullptr);
    ASSERT_EQ(target.applied.size(), 1u);
    EXPECT_EQ(target.applied[0].first, 200);
}

} // namespace
} // namespace me::test
