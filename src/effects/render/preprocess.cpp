/*
 * Reworks the output texture between the effect's passes and its final draw. Messages go on first,
 * so the input transform and the callbacks act on them too. The steps share two texture handles:
 * each draws from output into local and then swaps them, so output names the latest result
 * throughout.
 */
#include "effects/render/preprocess.h"

#include "effects/render/frame_state.h"
#include "effects/render/message_overlay.h"
#include "effects/render/render_context.h"
#include "effects/render/render_passes.h"
#include "effects/render_constants.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/trace/trace_scope.h"

namespace me {

void swapTextures(TextureHandle& a, TextureHandle& b) {
    const TextureHandle held = a;
    a = b;
    b = held;
}

void setupOutputTexture(RenderContext& render, TextureHandle& texture, const OutputRegion& region,
                        bool flag) {
    if (const auto& held = texture.texture();
        held && held->region.width == region.width && held->region.height == region.height) {
        // Only the origin changes here, and the pixels stay: a 640x360 texture at (0, 0) asked to
        // cover 640x360 at (10, 20) is reused.
        held->region.x = region.x;
        held->region.y = region.y;
        return;
    }
    render.passes->createTexture(render, texture, render::kPreprocessTextureName, region, flag);
}

void applyInputTransform(CallContext&, RenderContext& render, FrameState& frame, bool linear,
                         bool passesSkipped, TextureHandle& output, TextureHandle& local,
                         const OutputRegion& region) {
    const OutputRegion sourceRect = textureRect(output);
    setupOutputTexture(render, local, region, passesSkipped);
    if (!passesSkipped) {
        const OutputRegion& target = frame.useOutputRect != 0 ? render.outputRect : sourceRect;
        render.passes->inputTransform(render, output, local, sourceRect, target, region, linear,
                                      frame.transformFlag != 0, frame.transformAmount);
    }
    // The swap also happens when the passes were skipped; output then names the texture just
    // fitted to the region, even if it had none before.
    swapTextures(output, local);
}

void runCallbacks(CallContext& context, RenderContext& render, FrameState& frame, bool linear,
                  TextureHandle& output, TextureHandle& local, const OutputRegion& region) {
    if (frame.callbacks.empty())
        return;
    // After the input transform, local is the former output, whose size may differ from the
    // region, so it is fitted again.
    setupOutputTexture(render, local, region, false);
    const float scale = render.frame2.geometry.ratio.value;
    for (const auto& [key, callback] : frame.callbacks.callbacks()) {
        // True means the callback drew into local, which becomes the source for the next one. With
        // three callbacks of which the second returns false, there are two swaps and the third
        // reads the first one's result.
        if (callback && callback->apply(context, render, output, local, linear, scale))
            swapTextures(output, local);
    }
}

void runPreprocessPasses(CallContext& context, RenderContext& render, FrameState& frame,
                         TextureHandle& output, bool passesSkipped, const OutputRegion& region) {
    TraceScope scope("RePP");
    // A missing texture ends the stage only if the passes ran; with skipped passes the input
    // transform step supplies one.
    if (!passesSkipped && !output.texture())
        return;
    TextureHandle local(FrameState::kSlotName, nullptr);
    if (!passesSkipped && !frame.messages.isEmpty())
        drawMessageOverlay(context, render, frame, output, local);
    const bool linear = !render.colour.flag;
    applyInputTransform(context, render, frame, linear, passesSkipped, output, local, region);
    runCallbacks(context, render, frame, linear, output, local, region);
}

} // namespace me
