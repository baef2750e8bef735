// The render road's frame passes on PoCL at 1080p and 2160p from a float texture, programs built
// first, each against its texture and memory floors: the output into a host-provided device frame
// of 8-bit pixels and of floats (both packed in place), into an 8-bit host image (packed and
// copied over), and the pre-process input transform.
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/passes/frame/frame_output.h"
#include "gpu/passes/frame/frame_transforms.h"
#include "pocl_pass_bench.h"

namespace me {
namespace {

using bench::Frame;
using bench::frameSizes;

void drawOutput(benchmark::State& state, std::int32_t type, bool onDevice) {
    Frame f(state);
    if (!f.context)
        return;
    const std::uint64_t bpp = bytesPerPixelOf(type);
    const ImageDesc desc(type, 1, bpp * std::uint64_t(f.w), 0, {0, 0, f.w, f.h}, {}, 0, 0);
    OwnedMemoryRef device;
    std::vector<unsigned char> host;
    ImageBuffer image(ImageBuffer::kOutput);
    if (onDevice) {
        (void)f.context->allocateMemory(desc.totalBytes, device, AllocOptions().forDevice());
        image.geometry = desc;
        image.memory.assign(device);
    } else {
        host.resize(desc.totalBytes);
        image.bindHostMemory(desc, host.data());
    }
    f.measure(state, f.bytes32(), desc.totalBytes,
              [&] { drawTextureToImage(*f.context, f.source, image, true); });
}

void BM_DrawOutputDeviceBytes(benchmark::State& state) {
    drawOutput(state, pixel::kByte, true);
}
BENCHMARK(BM_DrawOutputDeviceBytes)->Apply(frameSizes);

void BM_DrawOutputDeviceFloats(benchmark::State& state) {
    drawOutput(state, pixel::kFloat, true);
}
BENCHMARK(BM_DrawOutputDeviceFloats)->Apply(frameSizes);

void BM_DrawOutputHostBytes(benchmark::State& state) {
    drawOutput(state, pixel::kByte, false);
}
BENCHMARK(BM_DrawOutputHostBytes)->Apply(frameSizes);

void BM_InputTransform(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    const OutputRegion all{0, 0, f.w, f.h};
    f.measure(state, f.bytes32(), f.bytes32(), [&] {
        inputTransformPass(*f.context, f.source, f.target, all, all, all, false, false, 1.0f, true);
    });
}
BENCHMARK(BM_InputTransform)->Apply(frameSizes);

} // namespace
} // namespace me
