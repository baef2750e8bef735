/*
 * Tracks whether a registered slider is being dragged and works out the view value for each
 * render. paramChanged() records the live value under the lock; render() asks the target for a
 * mode, has resolve() turn it into a value, and applies that if told to. The mouse button is read
 * afresh in both paths, since its release need not come with a parameter change.
 */
#include "params/adjustment_view.h"

#include "params/param_kinds.h"

namespace me {

template <typename Value>
void AdjustmentView<Value>::init(ParamEffect& effect, Value storedValue, Value altValue,
                                 AdjustmentViewTarget<Value>* target) {
    // Drops an earlier connection first, so a repeated init() does not leave the view connected
    // twice.
    disconnectObserver(*this);
    effect.paramChangedObservers.connect(*this, 2);
    ScopedLock guard = lock_.lock();
    liveValue_ = storedValue_ = storedValue;
    altValue_ = altValue;
    target_ = target;
}

template <typename Value>
void AdjustmentView<Value>::paramChanged(CallContext& context, const ParamKey& key) {
    // Read once, so the adjusting state and the toggle below agree even if the button changes
    // meanwhile.
    const bool down = held();
    const auto entry = tracked_.find(key);
    const bool adjusting = entry != tracked_.end() && down &&
                           !(target_ && target_->viewMode(context, nullptr, nullptr) == 2);
    {
        ScopedLock guard = lock_.lock();
        adjusting_ = adjusting;
        liveValue_ = adjusting ? entry->second : storedValue_;
    }
    // Written only when it differs, which spares needless parameter writes.
    if (adjustingToggle_ && adjustingToggle_->boolValue(context) != down)
        adjustingToggle_->setBoolValue(context, down);
}

template <typename Value>
typename AdjustmentView<Value>::Resolution
AdjustmentView<Value>::resolve(CallContext& context, bool activateAll, int itemCode) {
    bool adjusting;
    Value live, stored, alt;
    {
        ScopedLock guard = lock_.lock();
        // Ends the adjustment when the button went up without another parameter change; otherwise
        // the live value would linger.
        if (!held()) {
            adjusting_ = false;
            liveValue_ = storedValue_;
        }
        adjusting = adjusting_;
        live = liveValue_;
        stored = storedValue_;
        alt = altValue_;
    }
    // Code 0 leaves the decision to the choice parameter, if there is one.
    if (itemCode == 0 && viewChoice_)
        itemCode = viewChoice_->itemCode(context);
    Resolution result;
    // The order matters: 2 overrules everything, and 1 yields the alternative value only while
    // nothing is dragged. During a drag, code 1 with activateAll therefore gives the live value.
    if (itemCode == 2)
        result = {false, true, stored};
    else if (itemCode == 1 && !adjusting)
        result = {true, true, alt};
    else if (activateAll && adjusting)
        result = {true, false, live};
    else
        result = {false, false, stored};
    result.outputToggle = outputToggle_ && outputToggle_->boolValue(context);
    return result;
}

template <typename Value>
void AdjustmentView<Value>::render(CallContext& context, const RenderContext* renderContext,
                                   bool activateAll, void* argument) {
    if (!target_)
        return;
    int mode = target_->viewMode(context, renderContext, argument);
    // An unchecked toggle turns modes other than 1 into 2, for which resolve() asks for no view to
    // be applied.
    if (adjustingToggle_ && !adjustingToggle_->boolValue(context) && mode != 1)
        mode = 2;
    const Resolution resolution = resolve(context, activateAll, mode);
    if (resolution.apply)
        target_->applyView(resolution.value, resolution.adjusting, argument);
}

// The member bodies are visible only here, so another value type needs its own instantiation in
// this place.
template class AdjustmentView<std::int32_t>;
template class AdjustmentView<std::uint8_t>;

} // namespace me
