#pragma once

// While the user drags one of certain sliders, the effect can show a view that belongs to that
// slider (one that isolates what it controls, say); when the mouse button is released, the normal
// view returns. The view learns of changes through the effect's parameter-changed observers,
// asks the mouse buttons, and at render time tells its target which view value to apply.

#include "host/records/param_key.h"
#include "params/mouse_buttons.h"
#include "params/param_effect.h"
#include "platform/lock.h"

#include <cstdint>
#include <map>

namespace me {

class CallContext;
class CheckboxParam;
class ChoiceListParam;
class RenderContext;

// The object that applies a view; it belongs to the effect's render passes.
template <typename Value>
class AdjustmentViewTarget {
public:
    virtual ~AdjustmentViewTarget() = default;
    // 0, 1 or 2; 2 keeps the normal view. render is null outside a render.
    virtual int viewMode(CallContext& context, const RenderContext* render, void* argument) = 0;
    virtual void applyView(Value value, bool adjusting, void* argument) = 0;
};

template <typename Value>
class AdjustmentView : public ParamChangedObserver {
public:
    struct Resolution {
        bool apply = false;
        bool adjusting = false;
        Value value{};
        bool outputToggle = false;
    };

    explicit AdjustmentView(const MouseButtonSource& buttons = systemMouseButtons())
        : buttons_(buttons) {}

    void init(ParamEffect& effect, Value storedValue, Value altValue,
              AdjustmentViewTarget<Value>* target);
    // Item codes of the choice select the view: 1 the alternative view, 2 the normal one.
    void setViewChoice(ChoiceListParam* choice) { viewChoice_ = choice; }
    // A checkbox passed along with the view.
    void setOutputToggle(CheckboxParam* toggle) { outputToggle_ = toggle; }
    // A checkbox that mirrors the mouse button.
    void setAdjustingToggle(CheckboxParam* toggle) { adjustingToggle_ = toggle; }
    // Shows value while key is being adjusted.
    void track(const ParamKey& key, Value value) { tracked_.insert_or_assign(key, value); }

    void paramChanged(CallContext& context, const ParamKey& key) override;
    // activateAll: the render activates every registered callback.
    Resolution resolve(CallContext& context, bool activateAll, int itemCode);
    void render(CallContext& context, const RenderContext* renderContext, bool activateAll,
                void* argument);

private:
    bool held() const { return isPrimaryMouseButtonDown(buttons_); }

    const MouseButtonSource& buttons_;
    ChoiceListParam* viewChoice_ = nullptr;
    CheckboxParam* outputToggle_ = nullptr;
    CheckboxParam* adjustingToggle_ = nullptr;
    std::map<ParamKey, Value> tracked_;
    Mutex lock_;
    bool adjusting_ = false;
    Value liveValue_{};
    Value storedValue_{};
    Value altValue_{};
    AdjustmentViewTarget<Value>* target_ = nullptr;
};

extern template class AdjustmentView<std::int32_t>;
extern template class AdjustmentView<std::uint8_t>;

} // namespace me
