// The colour fill and a shape pass on PoCL at 1080p and 2160p, float textures, programs built
// first, each against its texture and memory floors.
#include "gpu/passes/adjust/adjust_passes.h"
#include "gpu/passes/shapes/shape_passes.h"
#include "pocl_pass_bench.h"

namespace me {
namespace {

using bench::Frame;
using bench::frameSizes;

void BM_FillColour(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    f.measure(state, 0, f.bytes32(), [&] {
        fillColourPass(*f.context, f.target, {0, 0, f.w, f.h}, 0x336699u);
    });
}
BENCHMARK(BM_FillColour)->Apply(frameSizes);

void BM_Shape(benchmark::State& state) {
    Frame f(state);
    if (!f.context)
        return;
    ShapeRecord shape;
    shape.position[0] = 0.5f;
    shape.position[1] = 0.5f;
    shape.size[0] = 0.4f;
    shape.size[1] = 0.25f;
    for (float& corner : shape.corners)
        corner = 0.3f;
    shape.angle = 0.4f;
    f.measure(state, f.bytes32(), f.bytes32(), [&] {
        shapePass(*f.context, f.source, f.target, {0, 0, f.w, f.h}, 1, 0.8f, shape, 0.2f);
    });
}
BENCHMARK(BM_Shape)->Apply(frameSizes);

} // namespace
} // namespace me
