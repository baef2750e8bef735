#pragma once

#include "gpu/backends/devices/output_region.h"

namespace me {

class CallContext;
class TextureHandle;
struct FrameState;
struct RenderContext;

// The stage between the effect's passes and its own render: the message overlay, the input
// transform and the frame's callbacks. Afterwards the output texture holds the frame.
void runPreprocessPasses(CallContext& context, RenderContext& render, FrameState& frame,
                         TextureHandle& output, bool passesSkipped, const OutputRegion& region);
// Fits the local texture to the region and, when the passes ran, transforms the output into
// it; then the two change places.
void applyInputTransform(CallContext& context, RenderContext& render, FrameState& frame,
                         bool linear, bool passesSkipped, TextureHandle& output,
                         TextureHandle& local, const OutputRegion& region);
// Runs the callbacks in key order, ping-ponging between the two textures; a callback that drew
// nothing leaves the textures where they are.
void runCallbacks(CallContext& context, RenderContext& render, FrameState& frame, bool linear,
                  TextureHandle& output, TextureHandle& local, const OutputRegion& region);
// Makes the texture cover the region: moved when it has the region's size, else made anew.
void setupOutputTexture(RenderContext& render, TextureHandle& texture, const OutputRegion& region,
                        bool flag);
void swapTextures(TextureHandle& a, TextureHandle& b);

} // namespace me
