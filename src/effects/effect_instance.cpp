/*
 * Carries one effect instance through the host's commands, from parameter setup through frame
 * timing and rendering to teardown. setupParameters has the tree under root_ defined, for a
 * dynamic layout, and then appended to the host; later handlers turn host indexes back into keys
 * through params_. Most handlers do their own step first and then notify observers, and
 * afterCommand collects the changed keys that paramsPropagated passes on. The GPU client starts
 * only when a device is first asked for, and tornDown_ makes the final teardown run once, whether
 * teardownPluginState or the destructor gets there first.
 */
#include "effects/effect_instance.h"

#include "effects/effect_catalogue.h"
#include "effects/effect_param_keys.h"
#include "effects/instance_services.h"
#include "effects/render/render_context.h"
#include "effects/render_constants.h"
#include "effects/support_link.h"
#include "host/call_context.h"
#include "host/host_application.h"
#include "messages/effect_params.h"
#include "registration/release_versions.h"
#include "runtime/errors/error_context.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/trace_scope.h"
#include "runtime/trace/traced_call.h"

#include <algorithm>
#include <cmath>

namespace me {

namespace {

// Hidden and left out of seeded values.
constexpr std::int32_t kOptionFlags = param_flag::kHidden | param_flag::kNotSeeded;
// The host's name hashes of the version parameter and of the two legacy parameters of linked
// layouts.
constexpr std::uint32_t kVersionCaseHash = 0x3fd5fa06;
constexpr std::uint32_t kVersionFoldedHash = 0x3068c39a;
// The float and int pairs are alternatives for the same versionKey2: a nonzero versionOption takes
// the float pair, zero the int pair.
constexpr std::uint32_t kLegacyFloatCaseHash = 187473711;
constexpr std::uint32_t kLegacyFloatFoldedHash = 878190023;
constexpr std::uint32_t kLegacyIntCaseHash = 598162321;
constexpr std::uint32_t kLegacyIntFoldedHash = 974408795;

// The constructor and effectName accept null here: the instance then has an empty name, the
// standard time base and an enabled timing group.
const EffectDescriptor* descriptorOf(std::uint32_t id) {
    return EffectCatalogue::instance().find(id);
}

// Everything but the id keeps its default, so linkedKeys is 0 and the instance defines its own
// timing and version keys.
EffectConfig configOf(std::uint32_t id) {
    EffectConfig config;
    config.id = id;
    return config;
}

// The hook is optional. Without it reports_ stays null, so uses of reports_ test the pointer
// first.
std::unique_ptr<InstanceReports> openReports(std::uint32_t id) {
    const InstanceServices& services = instanceServices();
    return services.openReports ? services.openReports(id) : nullptr;
}

// v / d, or 0 where that is not a finite number (a failed time query gives a scale of 0).
float finiteRatio(double v, double d) {
    // Dividing before testing d is harmless with IEEE doubles: 2 / 0 gives infinity and 0 / 0
    // gives NaN, and the return turns both into 0.
    const double r = v / d;
    return d != 0.0 && std::isfinite(r) ? float(r) : 0.0f;
}

} // namespace

EffectInstance::EffectInstance(const EffectConfig& config, UserMessageQueue::Clock noticeClock)
    : EffectInstance(config, std::move(noticeClock), true) {}

EffectInstance::EffectInstance(std::uint32_t effectId, UserMessageQueue::Clock noticeClock)
    : EffectInstance(configOf(effectId), std::move(noticeClock), false) {}

// Members are initialised in the order the class declares them, not in the order written here. The
// renderer depends on that: descriptor_, alternativeTimeBase_, reports_, devices_ and
// renderPasses_ must stay declared before renderer_, which is built from them.
EffectInstance::EffectInstance(const EffectConfig& config, UserMessageQueue::Clock noticeClock,
                               bool withReports)
    : descriptor_(descriptorOf(config.id)), config_(config), id_(config.id),
      alternativeTimeBase_(descriptor_ && descriptor_->flagC == 0),
      lifeLog_(0, msg::kInstanceLifeEnter, msg::kInstanceLifeLeave),
      reports_(withReports ? openReports(id_) : nullptr),
      messages_(descriptor_ ? descriptor_->displayName : std::string(), std::move(noticeClock)),
      // The older conventions (flagC 0, as the alternative time base) read one frame more.
      renderer_(*this, {devices_, renderPasses_, defaultChannelOptions(),
                        reports_ ? reports_->statistics() : nullptr, alternativeTimeBase_}),
      supportLink_(supportLinkText(descriptor_)),
      reportButton_(withReports ? instanceServices().reports : nullptr),
      timingGroupEnabled_(!descriptor_ || (descriptor_->mode & 1u) == 0) {
    uiUpdateObservers.connect(noticeDelivery_, 0);
    // Started in the body, when all members already exist.
    if (reports_)
        reports_->start();
}

// exchange returns the earlier value, so this runs the report teardown only if teardownPluginState
// has not already done so.
EffectInstance::~EffectInstance() {
    if (!tornDown_.exchange(true))
        teardownReports();
}

// Going through gpuClient() makes the first device request start the client; constructing the
// instance does not.
std::shared_ptr<GpuDevice> EffectInstance::ClientDevices::pickDevice() {
    return owner_.gpuClient().pickDevice();
}

std::shared_ptr<GpuDevice> EffectInstance::ClientDevices::deviceForHost(CallContext& context,
                                                                        const void* hostDevice) {
    return owner_.gpuClient().deviceForHost(context, hostDevice);
}

void EffectInstance::warmUpDevice(CallContext& context) {
    const ErrorScope errors(PendingError::kDrop);
    renderer_.warmUpDevice(context);
}

// The programs go first, while the GPU client has not yet been cancelled by teardownReports. A
// second call returns at once.
void EffectInstance::teardownPluginState() {
    if (tornDown_.exchange(true))
        return;
    renderer_.releaseGpuPrograms();
    teardownReports();
}

void EffectInstance::teardownReports() {
    if (reports_)
        reports_->finishStatus();
    // Uses the member directly: gpuClient() would start a client that was never needed just to
    // cancel it. The monitor's share is still held during the cancel and is released after it.
    gpuClient_.cancel();
    if (reports_)
        reports_->releaseMonitor();
}

juce::String EffectInstance::effectName() const {
    return descriptor_ ? juce::String::fromUTF8(descriptor_->displayName.c_str()) : juce::String();
}

// Builds the tree in a fixed order, since a record's place decides its host index; moving a
// definition shifts those after it. Setup may call this repeatedly, and layoutDefined_ keeps the
// groups from being added to root_ twice.
void EffectInstance::defineParameters() {
    if (layoutDefined_)
        return;
    // Set before the first definition, so a virtual hook below that calls back into this method
    // returns at once.
    layoutDefined_ = true;
    reportButton_.define(*this, *this, &root_);
    // One timing group at most is defined: the standard one, or for the alternative time base the
    // legacy one, bound to the configured keys when linkedKeys is set and to the built-in keys
    // otherwise.
    if (timingGroupEnabled_) {
        if (!alternativeTimeBase_)
            timingGroup_.define(&root_, sections_);
        else if (config_.linkedKeys)
            timingGroupLegacy_.define(&root_, config_.timingKeyA, config_.timingKeyB);
        else
            timingGroupLegacy_.define(&root_, effectKey(EffectKey::kLegacyTimingA),
                                      effectKey(EffectKey::kLegacyTimingB));
    }
    defineEffectParameters();
    probe_.define(*this, &root_, sections_);
    const ParamKey& choiceKey = effectKey(EffectKey::kOptionChoice);
    optionChoice_.init(&root_, choiceKey, choiceKey.name(),
                       LocalizedText(msg::kOptionChoiceItems).text(), 0, kOptionFlags);
    const ParamKey& toggleKey = effectKey(EffectKey::kOptionToggle);
    optionToggle_.init(&root_, toggleKey, toggleKey.name(), false, kOptionFlags);

    ParamVersionGroup::Keys keys{
        effectKey(EffectKey::kVersionStart), effectKey(EffectKey::kVersionEnd),
        effectKey(EffectKey::kVersionValue), effectKey(EffectKey::kVersionLegacy)};
    bool migration = false;
    // Has an effect on the keys only when both linkedKeys and versionLinked are set. With
    // linkedKeys 1, versionLinked 1 and versionOption 0, the version key comes from versionKey,
    // the legacy key from versionKey2 with the int hashes, and migration is on. With versionLinked
    // 0 the built-in legacy key stays and migration is off.
    const bool legacyFloat = config_.versionOption != 0;
    if (config_.linkedKeys) {
        keys.version = config_.versionKey.withNameHashes(kVersionCaseHash, kVersionFoldedHash);
        migration = config_.versionLinked != 0;
        if (migration)
            keys.legacy = legacyFloat ? config_.versionKey2.withNameHashes(kLegacyFloatCaseHash,
                                                                           kLegacyFloatFoldedHash)
                                      : config_.versionKey2.withNameHashes(kLegacyIntCaseHash,
                                                                           kLegacyIntFoldedHash);
    }
    versionGroup_.define(&root_, kCurrentVersion, keys, migration, legacyFloat);
    // Last, so the records before them keep their host indexes.
    defineGeometryParams(&root_);
    parametersDefined();
}

void EffectInstance::addParametersToHost(CallContext& context) {
    root_.addToHost(context);
}

// Until the layout is defined the version group has no parameters to read, so the answer is a
// default Version.
Version EffectInstance::currentParamVersion(CallContext& context) {
    return layoutDefined_ ? versionGroup_.currentVersion(context) : Version();
}

ProbeSettings EffectInstance::probeSettings(CallContext& context) {
    const PointF point = probe_.point(context);
    return {probe_.enabled(context), point.x, point.y};
}

// With scale 25, first 50 and third 100, the common values are out[0] = 4, out[1] = 2 and out[2] =
// 0.5. The two time bases then fill out[3] to out[5] by different rules; request counts only in
// the alternative one.
FrameTimingValues EffectInstance::frameTiming(CallContext& context, const RenderContext& render,
                                              float request) {
    const ErrorScope errors(PendingError::kPropagate);
    const RenderTiming& timing = render.timing;
    const double scale = timing.timeScale;
    const double first = timing.firstTime;
    const double third = timing.thirdTime;
    FrameTimingValues out{};
    out[0] = finiteRatio(third, scale);
    out[1] = finiteRatio(first, scale);
    out[2] = finiteRatio(first, third);
    // A disabled group was never defined, so it must not be read; timingGroupActive is not even
    // asked then.
    const bool groupActive = timingGroupEnabled_ && timingGroupActive(context);
    if (alternativeTimeBase_) {
        float wanted = request;
        if (wanted == kTimingRequest)
            wanted = third == 0.0 ? kTimingNoLength : out[2];
        // The request is limited to 0 through 1 before gain and offset apply, so f itself may
        // leave that range. With m = 0.5, gain 2, offset 0.25 and out[0] = 4: f = 1.25, out[4] = 5
        // and out[3] = 8.
        const float m = std::min(wanted, kTimingMaxRequest);
        float gain = kTimingMaxRequest;
        float offset = 0.0f;
        if (groupActive) {
            const LegacyTimingGroup::Values values = timingGroupLegacy_.values(context);
            offset = values.offset;
            gain = values.gain;
        }
        const float f = std::max(m, 0.0f) * gain + offset;
        out[4] = f * out[0];
        out[3] = gain * out[0];
        out[5] = f;
    } else {
        TimingGroup::Values values;
        if (groupActive)
            values = timingGroup_.values(context, scale);
        // The lower limit keeps the divisor of out[5] above zero even when the host gives no
        // length.
        const double length =
            std::max(values.lengthSet ? values.length : third, double(kTimingMinLength));
        double until = first;
        if (values.trimSet)
            until = std::max(first - values.trim, 0.0);
        // Only a length that was set caps the position. With first 50 and a set length of 40,
        // shown is 40 and out[5] is 1; with no set length, third 100 and first 120, shown stays
        // 120 and out[5] is 1.2.
        const double shown = length < until && values.lengthSet ? length : until;
        out[5] = finiteRatio(shown, length);
        out[4] = finiteRatio(shown, scale);
        out[3] = finiteRatio(length, scale);
    }
    return out;
}

bool EffectInstance::claimOnce() {
    std::uint8_t expected = 0;
    // The strong form cannot fail spuriously, so exactly one caller gets true; nothing in this
    // class resets claimed_.
    return claimed_.compare_exchange_strong(expected, 1);
}

// True for the call that takes the count from 0 to 1; releaseUse is true for the one that takes it
// from 1 to 0. Calls must pair up, because users_ is unsigned and an extra release would wrap it.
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
    // Runs even when the setup returned false; ok is only passed back to the caller.
    if (identify)
        useHostInfo(info);
    hostCallHook(context);
    return ok;
}

void EffectInstance::globalTeardown(CallContext& context) {
    gpuClient_.cancel();
    ErrorContext& errors = currentErrorContext();
    // onGlobalTeardown stands first so that it runs every time; its answer only decides whether a
    // pending error is handed off.
    if (onGlobalTeardown(context) && !errors.isClear())
        handOffThreadErrors(&context, errors);
}

void EffectInstance::setupParameters(CallContext& context) {
    TraceScope scope("PlSP");
    const bool dynamic = hasDynamicLayout();
    if (dynamic)
        defineParameters();
    // The registry is refilled from empty at each setup; otherwise a repeated setup would append
    // to the old entries and the indexes would no longer match the host's.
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
    // The effect's own reaction runs between beginChange and endChange, the observers after the
    // change is closed.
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
    // Concurrent first callers wait until start has returned. If start throws, the flag stays
    // unset and the next call tries again.
    std::call_once(gpuClientStarted_, [this] { gpuClient_.start(); });
    return gpuClient_;
}

void EffectInstance::defineGeometryParams(ParamDef* parent) {
    // The older rendering conventions take a layer from the host.
    geometryParams_.define(parent, descriptor_ != nullptr && descriptor_->flagC == 0);
}

void EffectInstance::updateParamUi(CallContext& context) {
    TraceScope scope("PlUI");
    // Refreshed before the observers run, so they work with the current layer geometry.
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
    // The event holds a pointer to a pointer to the data, so both levels are tested for null
    // before the kind is read.
    const void* dataPointer = abi::load<const void*>(event, abi::event::kData);
    void* data = dataPointer ? abi::load<void*>(dataPointer, 0) : nullptr;
    if (data && abi::load<std::uint32_t>(data, abi::event::kDataKind) == 2) {
        int mapped = -1;
        // Translates host codes to the observers' numbering, for example 9 to 3. Other codes leave
        // mapped at -1 and reach no observer.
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
                // The call stands left of the ||; the other way round, the first true would keep
                // later observers from being called.
                handled = observer.customUiEvent(context, mapped, key) || handled;
            });
        }
    }
    // Written as 0 too, so no earlier value stays in the event. The early return above leaves the
    // field untouched.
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

// Merges two sources: the index in a parameter-changed command's extra data and the entries
// changed in the table. The set removes duplicates: if the command names index 3 and the table
// lists 3 and 5, observers get two keys. Entries that resolve to the default key are left out.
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
