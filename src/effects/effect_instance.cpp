#include "effects/effect_instance.h"

#include "effects/effect_catalogue.h"
#include "effects/render_constants.h"
#include "host/call_context.h"
#include "host/host_application.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"

namespace me {

EffectInstance::EffectInstance(std::uint32_t effectId, UserMessageQueue::Clock noticeClock)
    : id_(effectId), descriptor_(EffectCatalogue::instance().find(effectId)),
      messages_(descriptor_ ? descriptor_->displayName : std::string(), std::move(noticeClock)) {
    uiUpdateObservers.connect(noticeDelivery_, 0);
}

bool EffectInstance::claimOnce() {
    std::uint8_t expected = 0;
    return claimed_.compare_exchange_strong(expected, 1);
}

bool EffectInstance::acquireUse() {
    return users_.fetch_add(1) == 0;
}
bool EffectInstance::releaseUse() {
    return users_.fetch_sub(1) == 1;
}

bool EffectInstance::globalSetup(CallContext& context) {
    TraceScope scope("PlSe");
    const bool identify = wantsHostInfo();
    HostApplicationInfo& info = hostApplicationInfo();
    const bool ok = globalSetupWithHost(context, identify, info);
    if (identify)
        useHostInfo(info);
    hostCallHook(context);
    return ok;
}

void EffectInstance::globalTeardown(CallContext& context) {
    gpuClient_.cancel();
    ErrorContext& errors = currentErrorContext();
    if (onGlobalTeardown(context) && !errors.isClear())
        handOffThreadErrors(&context, errors);
}

void EffectInstance::setupParameters(CallContext& context) {
    TraceScope scope("PlSP");
    const bool dynamic = hasDynamicLayout();
    if (dynamic)
        defineParameters();
    params_.clear();
    addParametersToHost(context);
    if (dynamic)
        activateParamUiRules();
    afterParamSetup(context);
}

void EffectInstance::paramChanged(CallContext& context, const ParamKey& key) {
    TraceScope scope("PlPC");
    scope.addInt("ID", params_.indexOf(key));
    HostParamTable& table = context.paramTable();
    table.beginChange();
    onParamChanged(context, key);
    table.endChange();
    paramChangedObservers.notify(
        [&](ParamChangedObserver& observer) { observer.paramChanged(context, key); });
}

void EffectInstance::paramsPropagated(CallContext& context, const std::set<ParamKey>& keys) {
    TraceScope scope("PlPP");
    if (!keys.empty())
        propagationObservers.notify(
            [&](PropagationObserver& observer) { observer.paramsPropagated(context, keys); });
}

SharedGpuClient& EffectInstance::gpuClient() {
    std::call_once(gpuClientStarted_, [this] { gpuClient_.start(); });
    return gpuClient_;
}

void EffectInstance::defineGeometryParams(ParamDef* parent) {
    geometryParams_.define(parent);
}

void EffectInstance::updateParamUi(CallContext& context) {
    TraceScope scope("PlUI");
    if (geometryParams_.defined())
        LayerGeometry::refresh(context, geometryParams_);
    uiUpdateObservers.notify(
        [&](UiUpdateObserver& observer) { observer.onUpdateParamUi(context); });
}

void EffectInstance::customUiEvent(CallContext& context) {
    TraceScope scope("PlCU");
    void* event = context.eventExtra();
    if (!context.fromCommandEntry() || !event)
        return;
    bool handled = false;
    const void* dataPointer = abi::load<const void*>(event, abi::event::kData);
    void* data = dataPointer ? abi::load<void*>(dataPointer, 0) : nullptr;
    if (data && abi::load<std::uint32_t>(data, abi::event::kDataKind) == 2) {
        int mapped = -1;
        switch (abi::load<std::uint32_t>(event, abi::event::kCode)) {
        case 2:
            mapped = 1;
            break;
        case 4:
            mapped = 0;
            break;
        case 9:
            mapped = 3;
            break;
        case 10:
            mapped = 2;
            break;
        default:
            break;
        }
        if (mapped >= 0) {
            const auto index =
                std::int32_t(abi::load<std::uint32_t>(event, abi::event::kParamIndex));
            const ParamKey& key = params_.keyAt(index);
            // Every observer sees the event, whichever of them handles it.
            customUiObservers.notify([&](CustomUiObserver& observer) {
                handled = observer.customUiEvent(context, mapped, key) || handled;
            });
        }
    }
    abi::store<std::uint32_t>(event, abi::event::kHandled, handled ? 1 : 0);
}

void EffectInstance::prepareCall(CallContext& context) {
    context.setParamVersion(currentParamVersion(context));
}

bool EffectInstance::render(CallContext& context) {
    ErrorScope errors(PendingError::kPropagate);
    return renderFrame(context);
}

std::uint32_t EffectInstance::accentColour() const {
    return render::kDefaultAccentColour;
}

void EffectInstance::runRenderStage(CallContext& context, RenderContext& render,
                                    FrameState& frame) {
    prepareFrame(context, render, frame);
    renderObservers.notify(
        [&](RenderObserver& observer) { observer.onRenderFrame(context, render, frame); });
}

void EffectInstance::afterCommand(CallContext& context) {
    HostParamTable& table = context.paramTable();
    if (!table.writable())
        return;
    std::set<ParamKey> keys;
    if (context.command() == abi::command::kParamChanged && context.changedParamExtra()) {
        const ParamKey& key =
            params_.keyAt(abi::load<std::int32_t>(context.changedParamExtra(), 0));
        if (key != defaultParamKey())
            keys.insert(key);
    }
    for (const auto& [index, record] : table.changedEntries()) {
        const ParamKey& key = params_.keyAt(index);
        if (key != defaultParamKey())
            keys.insert(key);
    }
    if (!keys.empty())
        paramsPropagated(context, keys);
}

} // namespace me
