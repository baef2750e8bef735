/*
 * Turns the host's calls into work on one effect instance. Commands go through dispatchCommand,
 * which picks a handler from a map, finds the instance, runs the handler and then afterCommand,
 * and writes changed parameters back. The GPU and render callbacks look the instance up themselves
 * and do no write-back. Both sides meet in lookUp and in the PluginState marks: the global setup
 * and teardown commands set the marks, and onGpuSetup reads them to decide whether it may create
 * an instance. What onGpuSetup stores on the effect reference is released by onGpuDispose.
 */
#include "effects/dispatch.h"

#include "effects/effect_instance.h"
#include "effects/effect_registry.h"
#include "host/call_context.h"
#include "host/command_names.h"
#include "host/gpu_framework.h"
#include "host/host_application.h"
#include "host/layer/shared_reference.h"
#include "host/plugin_state.h"
#include "runtime/errors/error_context.h"
#include "runtime/threads/worker_thread.h"
#include "runtime/trace/trace_scope.h"

#include <chrono>
#include <functional>
#include <map>
#include <memory>

namespace me {

namespace {

using Instance = std::shared_ptr<EffectInstance>;

// How long global teardown waits for detached workers (an enumeration of the devices, the status
// folder's upkeep) to leave the library's code.
constexpr std::chrono::milliseconds kUnloadWaitLimit{10000};
using Handler = std::function<std::int32_t(const Instance&, CallContext&)>;

std::int32_t onGlobalSetup(const Instance& effect, CallContext& context) {
    return effect->globalSetup(context) ? abi::result::kOk : abi::result::kCommandFailed;
}

// Reports success whatever the teardown did; the instance itself lives on until dispatchCommand
// drops its share.
std::int32_t onGlobalTeardown(const Instance& effect, CallContext& context) {
    effect->globalTeardown(context);
    return abi::result::kOk;
}

std::int32_t onParamSetup(const Instance& effect, CallContext& context) {
    effect->setupParameters(context);
    return abi::result::kOk;
}

std::int32_t onRender(const Instance& effect, CallContext& context) {
    effect->prepareCall(context);
    return effect->render(context) ? abi::result::kOk : abi::result::kCommandFailed;
}

std::int32_t onParamChanged(const Instance& effect, CallContext& context) {
    effect->prepareCall(context);
    void* extra = context.changedParamExtra();
    // The index of the changed parameter is the 32-bit integer at offset 0 of the extra data.
    // Without extra data the key becomes the default one, so the call ends in kReservedParam
    // below.
    const ParamKey& key =
        extra ? effect->params().keyAt(abi::load<std::int32_t>(extra, 0)) : defaultParamKey();
    if (key == defaultParamKey())
        return abi::result::kReservedParam;
    effect->paramChanged(context, key);
    return abi::result::kOk;
}

std::int32_t onUpdateParamUi(const Instance& effect, CallContext& context) {
    effect->prepareCall(context);
    effect->updateParamUi(context);
    return abi::result::kOk;
}

std::int32_t onCustomUiEvent(const Instance& effect, CallContext& context) {
    effect->prepareCall(context);
    effect->customUiEvent(context);
    return abi::result::kOk;
}

const std::map<std::uint32_t, Handler>& commandHandlers() {
    namespace command = abi::command;
    // Built on the first call and constant afterwards. A command needs an entry here to have any
    // effect, since dispatchCommand answers the others with kOk.
    static const std::map<std::uint32_t, Handler> handlers = {
        {command::kGlobalSetup, onGlobalSetup},     {command::kGlobalTeardown, onGlobalTeardown},
        {command::kParamSetup, onParamSetup},       {command::kRender, onRender},
        {command::kParamChanged, onParamChanged},   {command::kUpdateParamUi, onUpdateParamUi},
        {command::kCustomUiEvent, onCustomUiEvent},
    };
    return handlers;
}

// The instance every call addresses: the first registered effect id.
InstanceLookup lookUp(Instance& instance, std::uint32_t flags) {
    const EffectFactoryRegistry& factories = EffectFactoryRegistry::instance();
    // With no factory registered there is no current id to ask for; the caller's instance stays as
    // it was.
    if (factories.ids().empty())
        return InstanceLookup::kMissing;
    return getInstance(factories.currentEffectId(), instance, flags);
}

} // namespace

std::int32_t dispatchCommand(std::uint32_t command, CallContext& context) {
    TraceScope scope("PaCM");
    scope.addText("Cm", commandNames().text(static_cast<std::int32_t>(command)));
    ErrorScope errors(PendingError::kPropagate);
    const auto& handlers = commandHandlers();
    auto handler = handlers.find(command);
    // Tested before the instance lookup, so an unhandled command succeeds even when no instance
    // exists.
    if (handler == handlers.end())
        return abi::result::kOk;
    if (command == abi::command::kGlobalSetup)
        PluginState::markSetUp();
    else if (command == abi::command::kGlobalTeardown)
        PluginState::markTornDown();
    // Only global setup may create the instance and only global teardown asks for its removal. The
    // local share taken below keeps it alive while the teardown handler runs.
    const std::uint32_t flags = command == abi::command::kGlobalSetup      ? kCreateInstance
                                : command == abi::command::kGlobalTeardown ? kRemoveInstance
                                                                           : 0u;
    Instance effect;
    lookUp(effect, flags);
    if (!effect)
        return abi::result::kCommandFailed;
    // Must come before the handler, because the handler, afterCommand and applyChanges all work on
    // this context.
    context.declareParamLayout(effect->params().nextIndex());
    std::int32_t result = abi::result::kOk;
    try {
        result = handler->second(effect, context);
        effect->afterCommand(context);
    } catch (...) {
        // Nothing the handler changed goes back, but what it checked out is released.
        context.paramTable().checkInRecords();
        throw;
    }
    // Reached whenever the handler returned, also with a failure code such as kReservedParam; only
    // an exception skips the write-back.
    context.paramTable().applyChanges(context);
    // Comes after the write-back, so the instance outlives all parameter work of this command.
    if (command == abi::command::kGlobalTeardown) {
        effect.reset(); // the last share: the instance's own teardown runs here
        // The host may unload the library once this returns: no worker may be left in its code.
        static_cast<void>(waitForDetachedWorkers(kUnloadWaitLimit));
    }
    return result;
}

std::uint32_t onGpuSetup(CallContext& context) {
    TraceScope scope("PaGC");
    ErrorScope errors(PendingError::kPropagate);
    if (!context.effectRef())
        return abi::result::kCallbackFailed;
    Instance effect;
    // Before teardown a GPU setup may create the instance itself. Afterwards it must not bring one
    // back, so the lookup is only allowed to miss.
    const InstanceLookup found =
        lookUp(effect, PluginState::notTornDown() ? kCreateInstance : kMissSilently);
    // A kMissing result is a failure, while any other empty result counts as success with nothing
    // set up.
    if (!effect)
        return found == InstanceLookup::kMissing ? abi::result::kCallbackFailed : abi::result::kOk;
    abi::store<std::uint32_t>(context.effectRef(), abi::effect_ref::kRealtime, 1);
    unsigned char device[abi::gpu_device::kSize] = {};
    // The framework field is read only after the query succeeded.
    if (!queryGpuDevice(context, device) ||
        !isGpuFrameworkUsable(abi::load<std::int32_t>(device, abi::gpu_device::kFramework)))
        return abi::result::kCallbackFailed;
    // Stored only once the device is accepted, so a refused setup leaves no shared data behind.
    storeSharedReferenceData(context.effectRef());
    effect->warmUpDevice(context);
    return abi::result::kOk;
}

void onGpuDispose(CallContext& context) {
    TraceScope scope("PaGD");
    ErrorScope errors(PendingError::kPropagate);
    releaseSharedReferenceData(context.effectRef());
}

// Answers one step of the host's walk over the effect's inputs: the query index selects a key from
// inputKeys, and that parameter's cached value is written to the output.
std::uint32_t onNextInput(CallContext& context) {
    TraceScope scope("PaGF");
    ErrorScope errors(PendingError::kPropagate);
    Instance effect;
    lookUp(effect, 0);
    if (!effect)
        return abi::result::kCallbackFailed;
    context.declareParamLayout(effect->params().nextIndex());
    if (!context.queryIndex() || !context.dependencyOutput())
        return abi::result::kCallbackFailed;
    buildSharedReference(context, false);
    if (!context.paramCache().ensureLoaded(context))
        return abi::result::kNoMoreInputs;
    const std::vector<ParamKey> inputs = effect->inputKeys(context);
    const std::int32_t index = *context.queryIndex();
    // Signed on purpose: with no inputs last is 0 - 1 = -1, so index 0 is already beyond it and
    // the walk ends.
    const auto last = std::int32_t(inputs.size()) - 1;
    if (index < 0 || index > last)
        return abi::result::kNoMoreInputs;
    const auto value =
        context.paramCache().value(context, effect->params().indexOf(inputs[std::size_t(index)]));
    if (!value)
        return abi::result::kNoMoreInputs;
    // A negative value is raised to 0, so -1 is reported as 0. The time is taken from the request,
    // or is 0 without one.
    void* out = context.dependencyOutput();
    abi::store<std::uint32_t>(out, abi::next_input::kOutKind, 1);
    abi::store<std::int32_t>(out, abi::next_input::kOutValue, std::max(value->intValue(), 0));
    abi::store<std::int64_t>(
        out, abi::next_input::kOutTime,
        context.request()
            ? abi::load<std::int64_t>(context.request(), abi::next_input::kRequestTime)
            : 0);
    if (index < last)
        *context.queryIndex() = index + 1;
    return abi::result::kOk;
}

// Unlike onRender it loads the parameter cache before prepareCall, and it reports failure as
// kRenderFailed; afterCommand does not run here.
std::uint32_t onCallbackRender(CallContext& context) {
    TraceScope scope("PaGR");
    ErrorScope errors(PendingError::kPropagate);
    Instance effect;
    lookUp(effect, 0);
    if (!effect)
        return abi::result::kRenderFailed;
    context.declareParamLayout(effect->params().nextIndex());
    context.paramCache().ensureLoaded(context);
    effect->prepareCall(context);
    return effect->render(context) ? abi::result::kOk : abi::result::kRenderFailed;
}

} // namespace me
