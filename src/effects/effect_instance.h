#pragma once

#include "effects/geometry_params.h"
#include "gpu/backends/sharing/shared_gpu_client.h"
#include "host/records/param_key.h"
#include "host/records/param_registry.h"
#include "host/user_message_queue.h"
#include "params/param_effect.h"
#include "runtime/values/version.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <vector>

namespace me {

class CallContext;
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

// The live effect shared by all host calls of one effect id: what the command dispatch needs of
// it. Effects derive from it and answer the virtual operations.
class EffectInstance : public ParamEffect {
public:
    // The clock of the notice queue's repeat rule: tests give their own.
    explicit EffectInstance(std::uint32_t effectId, UserMessageQueue::Clock noticeClock = {});
    virtual ~EffectInstance() = default;
    EffectInstance(const EffectInstance&) = delete;
    EffectInstance& operator=(const EffectInstance&) = delete;

    std::uint32_t id() const { return id_; }
    const EffectDescriptor* descriptor() const { return descriptor_; }
    ParamRegistry& params() { return params_; }
    UserMessageQueue& messages() { return messages_; }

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
    virtual void defineParameters() {}
    // Appends the records of every parameter of the effect's tree, registering each key.
    virtual void addParametersToHost(CallContext&) {}
    virtual void activateParamUiRules() {}
    virtual void afterParamSetup(CallContext&) {}
    Version currentParamVersion(CallContext&) override { return Version(); }
    // The renderer's work for one frame.
    virtual bool renderFrame(CallContext&) { return false; }
    // Run once when the last share of the instance goes, before it is destroyed.
    virtual void teardownPluginState() {}
    // ---- What the render road asks of the effect; the defaults add nothing to a frame.
    // Registers the effect's own shader entries after the table's groups; the caller holds the
    // table's lock.
    virtual void registerShaders(ShaderTable&) {}
    virtual void prepareFrame(CallContext&, RenderContext&, FrameState&) {}
    virtual void renderPasses(CallContext&, RenderContext&, FrameState&) {}
    virtual void afterPreprocess(CallContext&, RenderContext&, TextureHandle&) {}
    // ARGB.
    virtual std::uint32_t accentColour() const;
    virtual ProbeSettings probeSettings(CallContext&) { return {}; }
    // The frame preparation, then every render observer on a copy of the list.
    void runRenderStage(CallContext& context, RenderContext& render, FrameState& frame);
    ObserverSignal<RenderObserver> renderObservers;

    // The layer width, height and pixel ratio parameters under parent; command 14 then mirrors
    // the host's layer size into them.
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

private:
    // Hands the queue every UI update, before the other observers.
    class NoticeDelivery final : public UiUpdateObserver {
    public:
        explicit NoticeDelivery(UserMessageQueue& queue) : queue_(queue) {}
        void onUpdateParamUi(CallContext& context) override { queue_.onUpdateParamUi(context); }

    private:
        UserMessageQueue& queue_;
    };

    std::uint32_t id_;
    const EffectDescriptor* descriptor_;
    UserMessageQueue messages_;
    NoticeDelivery noticeDelivery_{messages_};
    ParamRegistry params_;
    GeometryParams geometryParams_;
    std::atomic<std::uint8_t> claimed_{0};
    std::atomic<std::uint32_t> users_{0};
    SharedGpuClient gpuClient_;
    std::once_flag gpuClientStarted_;
};

} // namespace me
