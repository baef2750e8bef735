#pragma once

// The module effect with its parameters on the host stand-in's records, values set by key, and
// a float input frame on the render context.

#include "call_contexts.h"
#include "effects/effect_param_keys.h"
#include "effects/module_effect.h"
#include "effects/render/render_context.h"
#include "error_capture.h"
#include "host/host_abi.h"
#include "host_standin.h"

#include <gtest/gtest.h>
#include <vector>

namespace me::test {

struct ModuleStageFixture : ::testing::Test {
    ModuleStageFixture() {
        clearPendingError();
        effect.defineParameters();
        auto setup = paramCommandContext(host, abi::command::kParamSetup);
        effect.addParametersToHost(*setup);
        setup->paramTable().applyChanges(*setup);
    }
    ~ModuleStageFixture() override { clearPendingError(); }

    standin::ParamBytes& record(EffectKey which) {
        const std::int32_t index = effect.params().indexOf(effectKey(which));
        EXPECT_GE(index, 0);
        return host.params().at(std::size_t(index));
    }
    void setFloat(EffectKey which, double value) {
        abi::store<double>(record(which).data(), abi::param::kValue, value);
    }
    void setCheckbox(EffectKey which, bool on) {
        abi::store<std::int32_t>(record(which).data(), abi::param::kValue, on ? 1 : 0);
    }
    // item is 0-based; the host's records count from 1.
    void setChoice(EffectKey which, std::int32_t item) {
        abi::store<std::int32_t>(record(which).data(), abi::param::kValue, item + 1);
    }
    // A render command as the dispatch prepares it: with the parameters' version.
    std::unique_ptr<CallContext> renderCall() {
        auto call = paramCommandContext(host, abi::command::kRender);
        effect.prepareCall(*call);
        return call;
    }

    // The frame's share of its length, over a length of four seconds.
    void setProgress(float share) {
        render().timing.timeScale = 1.0;
        render().timing.thirdTime = 4.0;
        render().timing.firstTime = 4.0 * double(share);
    }
    // A float frame filling the render's rectangles, bottom row first as host frames on the
    // GPU road are; four floats a pixel, blue first.
    void prepareFrame(RenderContext& context, std::int32_t width, std::int32_t height,
                      std::vector<float> bgra = {}) {
        renderContext_ = &context;
        pixels = std::move(bgra);
        pixels.resize(std::size_t(width) * std::size_t(height) * 4, 0.5f);
        const ImageDesc desc(pixel::kFloat, 1, std::uint64_t(width) * 16, 0, {0, 0, width, height},
                             {}, 1, 0);
        context.frame0.bindHostMemory(desc, pixels.data());
        context.frameRect = context.outputRect = context.layerRect = {0, 0, width, height};
        // What the road sets up for a frame at full resolution: lines two pixels wide, and the
        // accent colour with its derived one.
        context.twiceMinDownsample = 2.0f;
        context.accentColour = {1.0f, 0.75f, 0.1f, 1.0f};
        context.derivedColour = {0.2f, 0.6f, 1.0f, 1.0f};
        setProgress(0.5f);
    }
    RenderContext& render() { return *renderContext_; }

    // Starts dragging a tracked slider: the guides are drawn while the button is down.
    void dragSlider(EffectKey which) {
        buttons.setLeft(true);
        auto call = paramCommandContext(host, abi::command::kParamChanged);
        effect.paramValueMap().paramChanged(*call, effectKey(which));
        render().allCallbacks = 1;
    }

    standin::Host host;
    SettableMouseButtons buttons;
    ModuleEffect effect{buttons};
    std::vector<float> pixels;

private:
    RenderContext* renderContext_ = nullptr;
};

} // namespace me::test
