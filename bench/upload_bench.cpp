// The upload road on PoCL at 1080p and 2160p, float textures, programs built first: the unpack
// and pack of an 8-bit frame, the region copy, the clear and a whole upload of a host frame,
// each against its texture and memory floors.
#include "gpu/passes/transfer/transfer_passes.h"
#include "gpu/passes/upload/region_copy_passes.h"
#include "gpu/passes/upload/texture_upload_queue.h"
#include "host/call_context.h"
#include "pocl_pass_bench.h"
#include "runtime/values/vector_math.h"

namespace me {
namespace {

using bench::Frame;
using bench::frameSizes;

void BM_UnpackBytes(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, f.bytes8(), f.bytes32(), [&] {
        unpackBufferPass(*f.context, 2, f.target, {0, 0, f.w, f.h}, f.w, f.buffer);
    });
}
BENCHMARK(BM_UnpackBytes)->Apply(frameSizes);

void BM_PackBytes(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, f.bytes32(), f.bytes8(), [&] {
        packTexturePass(*f.context, f.source, f.buffer, 2, f.w, {0, 0, f.w, f.h});
    });
}
BENCHMARK(BM_PackBytes)->Apply(frameSizes);

void BM_RegionCopy(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    const OutputRegion all{0, 0, f.w, f.h};
    f.measure(state, f.bytes32(), f.bytes32(), [&] {
        regionCopyPass(*f.context, f.source, f.target, all, all, true, false, false, kOne, true);
    });
}
BENCHMARK(BM_RegionCopy)->Apply(frameSizes);

void BM_Clear(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, 0, f.bytes32(), [&] { clearPass(*f.context, f.target, {0, 0, f.w, f.h}); });
}
BENCHMARK(BM_Clear)->Apply(frameSizes);

// A bottom-up 8-bit host frame: two textures made, the frame copied to the device, unpacked
// and copied into place.
void BM_UploadHostFrame(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    std::vector<unsigned char> host(f.bytes8(), 0x80);
    const ImageDesc desc(pixel::kByte, 1, std::uint64_t(f.w) * 4, 0, {0, 0, f.w, f.h}, {}, 1, 0);
    f.context->frame0.bindHostMemory(desc, host.data());
    CallContext call;
    TextureHandle uploaded;
    f.measure(state, f.bytes8() * 2 + f.bytes32(), f.bytes8() + f.bytes32() * 2, [&] {
        TextureUploadQueue queue;
        queue.addFrameImage(call, *f.context, kOne, 1, 0, 0, uploaded);
        queue.run(*f.context);
    });
    f.context->frame0.release();
}
BENCHMARK(BM_UploadHostFrame)->Apply(frameSizes);

} // namespace
} // namespace me
