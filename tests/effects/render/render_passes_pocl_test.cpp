// The pre-process stage and the output copy through the production passes on PoCL: the effect's
// result placed at the output rectangle, moved by a point callback and drawn into the host's
// frame, whichever way the frame's rows run.
#include "../../gpu/passes/image/texel_reference.h"
#include "effects/render/frame_state.h"
#include "effects/render/gpu_render_passes.h"
#include "effects/render/preprocess.h"
#include "effects/render/render_context.h"
#include "effects/render/slot_registry.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "host/call_context.h"
#include "pocl_pass_fixture.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using test::asymmetricPattern;
using test::Picture;

// For each row order a known pattern is put into the output texture, shifted by the pre-process
// stage and drawn into a frame in device memory. The frame is then read back and each pixel
// compared with one worked out from the offsets.
TEST(RenderPassesOnPocl, TheEffectsResultReachesTheHostFrameAtItsPlace) {
    const OutputRegion frameRect{0, 0, 24, 16};
    const OutputRegion outputRect{4, 3, 14, 9};
    // The callback's point moves the picture 3 pixels right and 4 down (y from the top).
    constexpr int kRight = 3, kDown = 4;
    // The pattern has no symmetry, so a flipped or mirrored result cannot pass.
    const Picture pattern = asymmetricPattern(outputRect.width, outputRect.height);
    for (const bool topDown : {true, false}) {
        SCOPED_TRACE(topDown ? "top row first" : "bottom row first");
        RenderContext render;
        ASSERT_TRUE(test::preparePoclContext(render));
        GpuRenderPasses passes;
        render.passes = &passes;
        render.frameRect = render.region0 = render.region1 = frameRect;
        render.outputRect = render.layerRect = outputRect;

        // Two spare pixels per row make the pitch 104 bytes instead of 96, so a pass that assumed
        // tightly packed rows would slant the picture.
        const std::uint64_t pitch = 4 * std::uint64_t(frameRect.width + 2);
        const ImageDesc desc(pixel::kByte, 1, pitch, 0, {0, 0, frameRect.width, frameRect.height},
                             ScaleRatio(), topDown ? 0 : 1, 0);
        // A non-zero fill shows up pixels the draw leaves out, since those outside the picture are
        // expected to become 0.
        std::vector<unsigned char> bytes(desc.totalBytes, 0xA5);
        OwnedMemoryRef block;
        ASSERT_TRUE(render.allocateMemory(desc.totalBytes, block, AllocOptions().forDevice()));
        render.copyMemory(block, MemoryRef::host(bytes.data(), bytes.size()), CopyRegion());
        render.frame2.geometry = desc;
        render.frame2.memory.assign(block);

        FrameState frame;
        TextureHandle& output = frame.output();
        ASSERT_TRUE(output.create(render, "result", outputRect, 0, 2, 2));
        ASSERT_TRUE(
            test::fillTexture(output, {pattern.texels.front().data(), pattern.texels.size() * 4}));
        // The shift is given as a fraction of the frame: 3 / 24 = 0.125 across and 4 / 16 = 0.25
        // down.
        SlotRegistry::Holder holder =
            std::make_unique<SlotEntry>(float(kRight) / frameRect.width,
                                        float(kDown) / frameRect.height, SlotEntry::kConvert, true);
        frame.callbacks.set(ParamKey(1, "p", 0), holder);

        CallContext call;
        runPreprocessPasses(call, render, frame, output, false, frameRect);
        passes.drawOutput(render, output);
        ASSERT_TRUE(currentErrorContext().isClear());
        // Reads the device block back over the bytes it was filled from, so the comparison sees
        // what was drawn and not the initial fill.
        render.copyMemory(MemoryRef::host(bytes.data(), bytes.size()), block, CopyRegion());

        for (int m = 0; m < frameRect.height; ++m)
            for (int x = 0; x < frameRect.width; ++x) {
                // m counts rows as they lie in memory. In a bottom-up frame, m = 0 is the lowest
                // row, y = 15.
                const int y = topDown ? m : frameRect.height - 1 - m; // from the top
                // Undoes the shift and then the placement. The picture's first pixel lands at x =
                // 4 + 3 = 7, y = 3 + 4 = 7, and its nine rows end at 15, the last row of the
                // frame.
                const int px = x - kRight - outputRect.x, py = y - kDown - outputRect.y;
                test::Texel want{};
                // The texture's rows run the same way as the frame's, so for a bottom-up frame the
                // top picture row, py = 0, is pattern row 8.
                if (px >= 0 && py >= 0 && px < outputRect.width && py < outputRect.height)
                    want = pattern.at(px, topDown ? py : outputRect.height - 1 - py);
                const unsigned char* p =
                    bytes.data() + std::uint64_t(m) * pitch + 4 * std::uint64_t(x);
                // The match is exact after rounding to a byte, with no tolerance, so the shift has
                // to land on whole pixels without blending neighbours.
                for (std::size_t c = 0; c < 4; ++c)
                    ASSERT_EQ(p[c], std::lround(want[c] * 255.0f))
                        << "pixel " << x << ", row " << m << " channel " << c;
            }
    }
}

} // namespace
} // namespace me
