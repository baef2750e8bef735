#pragma once

#include "effects/effect_config.h"
#include "effects/geometry_params.h"
#include "effects/probe_group.h"
#include "effects/render/gpu_render_passes.h"
#include "effects/render/host_renderer.h"
#include "effects/report_button.h"
#include "effects/timing_group.h"
#include "gpu/backends/sharing/shared_gpu_client.h"
#include "host/records/param_key.h"
#include "host/records/param_registry.h"
#include "host/user_message_queue.h"
#include "params/param_effect.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"
#include "params/version_group.h"
#include "runtime/trace/log.h"
#include "runtime/values/version.h"
#include "ui/plugin_look_and_feel.h"
#include "ui/window_effect.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

namespace me {

class CallContext;
class InstanceReports;
class ShaderTable;
class TextureHandle;
struct EffectDescriptor;
struct FrameState;
struct HostApplicationInfo;
struct RenderContext;

// Called in each GPU stage after the effect prepared the frame; may add messages and callbacks.
class RenderObserver : public SignalConnection {
public:
    virtual void onRenderFrame(CallContext& context, RenderContext& render, FrameState& frame) = 0;
};

// The shader probe of a render: whether it is on and its point as a fraction of the frame.
struct ProbeSettings {
    bool enabled = false;
    float x = 0.0f;
    float y = 0.0f;
};

// The timing values of a frame: the length and position of the frame in seconds, the frame's
// share of the length, and three values that the effect's time rule derives.
using FrameTimingValues = std::array<float, 6>;

// The live effect shared by all host calls of one effect id: what the command dispatch needs of
// it. Effects derive from it and answer the virtual operations.
class EffectInstance : public ParamEffect, public WindowEffect {
public:
    // Starts the instance's reports and the stall monitor's share (when the report layer is
    // installed). The clock of the notice queue's repeat rule: tests give their own.
    explicit EffectInstance(const EffectConfig& config, UserMessageQueue::Clock noticeClock = {});
    // Only the id, without reports: for effects that tests build.
    explicit EffectInstance(std::uint32_t effectId, UserMessageQueue::Clock noticeClock = {});
    ~EffectInstance() override;
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    std::uint32_t id() const { return id_; }
    const EffectConfig& config() const { return config_; }
    const EffectDescriptor* descriptor() const { return descriptor_; }
    ParamRegistry& params() { return params_; }
    ParamRoot& rootGroup() { return root_; }
    UserMessageQueue& messages() { return messages_; }
    ParamUiRules& parameterSections() { return sections_; }
    ProbeGroup& probe() { return probe_; }
    ReportButtonParam& reportButton() { return reportButton_; }
    ParamVersionGroup& versionGroup() { return versionGroup_; }
    TimingGroup& timingGroup() { return timingGroup_; }
    LegacyTimingGroup& legacyTimingGroup() { return timingGroupLegacy_; }
    bool alternativeTimeBase() const { return alternativeTimeBase_; }
    bool timingGroupEnabled() const { return timingGroupEnabled_; }
    const juce::String& supportLink() const { return supportLink_; }
    HostRenderer& renderer() { return renderer_; }
    // Where the renderer binds the host's buffers; a layer input parameter is handed to it.
    HostFrameProvider& frameProvider() { return renderer_.frameProvider(); }

    // Timing of the frame from the render's times: out0 = C / S, out1 = A / S, out2 = A / C, then
    // the effect's own three (see the definition); every value finite, 0 where S or C is 0.
    FrameTimingValues frameTiming(CallContext& context, const RenderContext& render, float request);
    // The request that leaves the choice to frameTiming; the request it then takes without a
    // third time; the largest request; the shortest length (host units).
    static constexpr float kTimingRequest = -1.0f;
    static constexpr float kTimingNoLength = 1.0f;
    static constexpr float kTimingMaxRequest = 1.0f;
    static constexpr float kTimingMinLength = 1.0e-3f;
    // Whether the timing group takes part in this call.
    virtual bool timingGroupActive(CallContext&) { return true; }

    // Call flags of the callbacks: the first claim, and the count of calls using the instance.
    bool claimOnce();
    bool acquireUse();
    bool releaseUse();

    // ---- Operations of the effect
    virtual std::vector<ParamKey> inputKeys(CallContext&) { return {}; }
    virtual void hostCallHook(CallContext&) {}
    virtual void onParamChanged(CallContext&, const ParamKey&) {}
    virtual bool wantsHostInfo() { return false; }
    virtual bool globalSetupWithHost(CallContext&, bool, HostApplicationInfo&) { return true; }
    virtual void useHostInfo(HostApplicationInfo&) {}
    // True asks teardown to report an error left in the thread's error context at once.
    virtual bool onGlobalTeardown(CallContext&) { return false; }
    virtual bool hasDynamicLayout() { return false; }
    // The instance's parameters around the effect's own: the report button first, then the
    // timing group, the effect's, the probe, the two options and the version group. Once.
    virtual void defineParameters();
    // The effect's own parameters, under the root group.
    virtual void defineEffectParameters() {}
    virtual void parametersDefined() {}
    // Appends the records of every parameter of the effect's tree, registering each key.
    virtual void addParametersToHost(CallContext& context);
    virtual void activateParamUiRules() { sections_.activate(); }
    virtual void afterParamSetup(CallContext&) {}
    Version currentParamVersion(CallContext& context) override;
    // The renderer's work for one frame: true when it was rendered or skipped.
    virtual bool renderFrame(CallContext& context) { return renderer_.render(context); }
    // Reads the device list once ahead of the first frame; later calls do nothing. What it
    // meets is left to the render that needs the device, which reports it.
    void warmUpDevice(CallContext& context);
    // Run once when the last share of the instance goes, before it is destroyed: the programs
    // released, the status document finished, the device-list query cancelled and the stall
    // monitor's share given back.
    virtual void teardownPluginState();
    // ---- What the render road asks of the effect; the defaults add nothing to a frame.
    // Registers the effect's own shader entries after the table's groups; the caller holds the
    // table's lock.
    virtual void registerShaders(ShaderTable&) {}
    virtual void prepareFrame(CallContext&, RenderContext&, FrameState&) {}
    virtual void renderPasses(CallContext&, RenderContext&, FrameState&) {}
    virtual void afterPreprocess(CallContext&, RenderContext&, TextureHandle&) {}
    // ARGB.
    virtual std::uint32_t accentColour() const;
    virtual ProbeSettings probeSettings(CallContext& context);
    // The frame preparation, then every render observer on a copy of the list.
    void runRenderStage(CallContext& context, RenderContext& render, FrameState& frame);
    ObserverSignal<RenderObserver> renderObservers;

    // The geometry checkbox, the layer width, height and pixel ratio and, when the descriptor
    // asks for one, the layer input, under parent.
    void defineGeometryParams(ParamDef* parent);
    GeometryParams& geometryParams() { return geometryParams_; }

    // Where the renderer takes the device of a render from. Its work starts on first use, not
    // at global set-up: a device-list worker still running when the host unloads the library
    // would run on in unmapped code. Cancelled at teardown.
    SharedGpuClient& gpuClient();

    // ---- Command handlers
    bool globalSetup(CallContext& context);
    void globalTeardown(CallContext& context);
    void setupParameters(CallContext& context);
    void paramChanged(CallContext& context, const ParamKey& key);
    void paramsPropagated(CallContext& context, const std::set<ParamKey>& keys);
    void updateParamUi(CallContext& context);
    // Command 15: maps the event and notifies the custom-UI observers; writes the handled flag.
    void customUiEvent(CallContext& context);
    void prepareCall(CallContext& context);
    bool render(CallContext& context);
    // After every dispatched command: the parameters the command changed reach the observers.
    void afterCommand(CallContext& context);

    // ---- The effect as its windows see it
    void prepareProblemReport(CallContext& context) override { hostCallHook(context); }
    // No owner window: the host does not hand one over here.
    OwnerInfo ownerInfo(CallContext&) override { return {}; }
    juce::String effectName() const override;
    juce::String supportBaseAddress() const override { return supportLink_; }
    PluginLookAndFeel& lookAndFeel() override { return lookAndFeel_; }

private:
    // Hands the queue every UI update, before the other observers.
    class NoticeDelivery final : public UiUpdateObserver {
    public:
        explicit NoticeDelivery(UserMessageQueue& queue) : queue_(queue) {}
        void onUpdateParamUi(CallContext& context) override { queue_.onUpdateParamUi(context); }

    private:
        UserMessageQueue& queue_;
    };

    // The renderer's devices: the instance's GPU client, started on first use.
    class ClientDevices final : public RenderDeviceSource {
    public:
        explicit ClientDevices(EffectInstance& owner) : owner_(owner) {}
        std::shared_ptr<GpuDevice> pickDevice() override;
        std::shared_ptr<GpuDevice> deviceForHost(CallContext& context,
                                                 const void* hostDevice) override;

    private:
        EffectInstance& owner_;
    };

    EffectInstance(const EffectConfig& config, UserMessageQueue::Clock noticeClock,
                   bool withReports);
    void teardownReports();

    const EffectDescriptor* descriptor_;
    EffectConfig config_;
    std::uint32_t id_;
    bool alternativeTimeBase_;
    LogScope lifeLog_;
    SharedGpuClient gpuClient_;
    std::once_flag gpuClientStarted_;
    std::unique_ptr<InstanceReports> reports_;
    UserMessageQueue messages_;
    NoticeDelivery noticeDelivery_{messages_};
    ClientDevices devices_{*this};
    GpuRenderPasses renderPasses_;
    HostRenderer renderer_;
    ParamUiRules sections_{*this};
    juce::String supportLink_;
    PluginLookAndFeel lookAndFeel_{1};
    ParamRegistry params_;
    ParamRoot root_{params_};
    ReportButtonParam reportButton_;
    bool timingGroupEnabled_;
    LegacyTimingGroup timingGroupLegacy_;
    TimingGroup timingGroup_;
    ProbeGroup probe_;
    ChoiceListParam optionChoice_;
    CheckboxParam optionToggle_;
    ParamVersionGroup versionGroup_;
    GeometryParams geometryParams_;
    std::atomic<std::uint8_t> claimed_{0};
    std::atomic<std::uint32_t> users_{0};

    bool layoutDefined_ = false;
    std::atomic<bool> tornDown_{false};
};

} // namespace me
