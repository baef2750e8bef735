/*
 * Renders frames through the loaded plug-in and reports how long each render call took.
 * loadedHost() loads and sets up the plug-in on first use and keeps one host that the clips share;
 * the PluginFrames constructor resets the zoom records on that host, prepares a render job and
 * sets up the GPU if that is still to be done. renderFrame() then drives the job. Set-up errors
 * are kept in the shared state, so each later clip reports them as well.
 */
#include "plugin_frames.h"

#include "effects/effect_param_keys.h"
#include "host/host_abi.h"
#include "runtime/text/stored_message.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

namespace me::bench {
namespace {

using namespace me::abi;

constexpr std::int32_t kClipFrames = 2;

struct ZoomRecords {
    std::int32_t method = -1, start = -1, target = -1;
};

// The zoom's records by their names (the effect's stored names in the first language, which the
// stand-in does not translate) and types; -1 for one not there. The bench's own copy of the
// effect cannot tell its layout: setting up its parameters in this process would share the
// plug-in's device list with it.
ZoomRecords zoomRecords(const std::vector<standin::ParamBytes>& params) {
    // A record has to match in both type and name. strnlen keeps the read inside the name field
    // even when the text fills it without a closing null.
    const auto find = [&](EffectKey key, std::int32_t type) {
        const std::string name = loadStoredMessage(effectKeySpecs()[std::size_t(key)].name, 0);
        for (std::size_t i = 0; i < params.size(); ++i) {
            const auto* text = reinterpret_cast<const char*>(params[i].data() + param::kName);
            if (load<std::int32_t>(params[i].data(), param::kType) == type &&
                std::string(text, strnlen(text, param::kNameSize)) == name)
                return std::int32_t(i);
        }
        return -1;
    };
    return {find(EffectKey::kZoomMethod, param::kTypeChoice),
            find(EffectKey::kZoomStart, param::kTypeFloat),
            find(EffectKey::kZoomTarget, param::kTypeFloat)};
}

struct LoadedHost {
    standin::LoadedPlugin plugin;
    std::unique_ptr<standin::Host> host;
    std::vector<standin::ParamBytes> defaults;
    ZoomRecords zoom;
    bool gpuReady = false;
    std::string error;
};

// Loaded, set up and given its GPU once: the plug-in stays set up for the process, as it would
// in a host that keeps rendering.
LoadedHost& loadedHost() {
    // The object is never deleted, so the plug-in's entries stay reachable until the process ends;
    // release() lets go of the host alone. After a failed load host stays null, which is why
    // callers look at error first.
    static LoadedHost* loaded = [] {
        auto* made = new LoadedHost;
        made->plugin = standin::loadPlugin(ME_PLUGIN_LIBRARY);
        if (!made->plugin.error.empty()) {
            made->error = "cannot load the plug-in: " + made->plugin.error;
            return made;
        }
        made->host = std::make_unique<standin::Host>(made->plugin.entries);
        standin::Host& host = *made->host;
        // Global set-up comes first, and when it fails the parameter set-up is not tried.
        if (host.command(command::kGlobalSetup) != 0 || host.command(command::kParamSetup) != 0) {
            made->error = "the plug-in's set-up failed";
            return made;
        }
        // A copy taken before any clip changes a value, from which each clip restores its zoom
        // records.
        made->defaults = host.params();
        made->zoom = zoomRecords(made->defaults);
        return made;
    }();
    return *loaded;
}

} // namespace

PluginFrames::PluginFrames(std::int32_t width, std::int32_t height, bool zoom) {
    LoadedHost& loaded = loadedHost();
    if (!loaded.error.empty()) {
        error_ = loaded.error;
        return;
    }
    standin::Host& host = *loaded.host;
    auto& params = host.params();
    const ZoomRecords& records = loaded.zoom;
    if (records.method < 0 || records.start < 0 || records.target < 0) {
        error_ = "the plug-in has no zoom choice and floats of the effect's names";
        return;
    }
    // The order matters: start is back at its default before target is worked out from it. With a
    // default start of 1.5 the zoom sets target to 3.0. Restoring each record first also undoes
    // what an earlier zoomed clip stored, so a clip without zoom gets the defaults.
    for (const std::int32_t index : {records.method, records.start, records.target}) {
        standin::ParamBytes& record = params[std::size_t(index)];
        record = loaded.defaults[std::size_t(index)];
        if (zoom && index == records.method)
            store<std::int32_t>(record.data(), param::kValue, 2);
        if (zoom && index == records.target)
            store<double>(
                record.data(), param::kValue,
                2.0 * load<double>(params[std::size_t(records.start)].data(), param::kValue));
        (void)host.paramChanged(index);
    }

    standin::RenderOptions options;
    options.width = width;
    options.height = height;
    options.outputFolder = (std::filesystem::temp_directory_path() / "me-bench-frames").string();
    job_ = std::make_unique<standin::RenderJob>(host, options, [](const std::string&) {});
    if (!job_->prepare()) {
        error_ = "the clip could not be prepared";
        return;
    }
    // Done once for the shared host, with a job already prepared. After a failure the flag stays
    // false and the next clip tries again.
    if (!loaded.gpuReady)
        loaded.gpuReady = host.gpuSetup() == 0;
    if (!loaded.gpuReady) {
        error_ = "GPU set-up failed";
        return;
    }
    job_->setTime(0, kClipFrames);
    job_->placeClip(kClipFrames);
}

void PluginFrames::release() {
    LoadedHost& loaded = loadedHost();
    if (!loaded.host)
        return;
    // The GPU is disposed only if its set-up succeeded, and before the global teardown; the host
    // goes last because both calls run through it.
    if (loaded.gpuReady)
        (void)loaded.host->gpuDispose();
    (void)loaded.host->command(command::kGlobalTeardown);
    loaded.host.reset();
    // Makes the constructor of any later PluginFrames stop at its first check, before it touches
    // the host that is gone.
    loaded.error = "the plug-in was released";
}

double PluginFrames::renderFrame() {
    // With two frames this is index 1, the second frame, at 1/2 of the clip. The constructor must
    // have succeeded, since job_ may be null otherwise.
    job_->setTime(kClipFrames / 2, kClipFrames);
    standin::RenderJob::FrameResult frame = job_->renderCallback(kClipFrames / 2, false);
    picture_ = std::move(frame.picture);
    // A zero result is not enough: a frame without a picture counts as failed too. Success leaves
    // error_ as it was, so the return value tells whether this frame worked.
    if (frame.result == 0 && picture_.width > 0)
        return frame.milliseconds / 1e3;
    char text[64];
    std::snprintf(text, sizeof text, "the render returned 0x%08x", frame.result);
    error_ = text;
    const auto& notices = loadedHost().host->notices();
    if (!notices.empty())
        error_ += ": " + notices.back().title + ": " + notices.back().message;
    return -1.0;
}

} // namespace me::bench
