/*
 * Times fills, format conversions, blends, copies and area sampling on images in host memory. The
 * cases draw into the working image of a pair or convert it to its destination, and input that an
 * iteration would alter is restored with the timer paused. After its loop a case sets its
 * counters, most through a shared helper that scales a cached memcpy time by the iteration count,
 * so that step cannot come before the loop.
 */
#include "effects/cpu/cpu_drawing.h"
#include "effects/cpu/image_pair.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <map>
#include <vector>

// The CPU pixel paths at 1920 x 1080 on one thread. Each benchmark's "ratio" counter is its
// time over the floor: a memcpy of the bytes it must move, measured in the same run; "goal" is
// the largest ratio it may have.
namespace me {
namespace {

constexpr std::int32_t kWidth = 1920;
constexpr std::int32_t kHeight = 1080;

// Seconds of the fastest of several memcpys of the given size, measured once per size.
double memcpyFloor(std::uint64_t bytes) {
    // Kept across calls because the library may run a benchmark function several times while it
    // settles the iteration count; later runs with the same size reuse the first measurement.
    static std::map<std::uint64_t, double> floors;
    if (const auto it = floors.find(bytes); it != floors.end())
        return it->second;
    // Filling both buffers here touches their pages before the clock starts, so first-use page
    // faults stay out of the floor.
    std::vector<std::byte> from(bytes, std::byte{1}), to(bytes, std::byte{0});
    double best = 1e9;
    for (int i = 0; i < 15; ++i) {
        const auto start = std::chrono::steady_clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        // Nothing reads the copied bytes, so without these two barriers the compiler could drop
        // the memcpy and the floor would fall towards zero.
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        best = std::min(
            best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return floors[bytes] = best;
}

void reportRatio(benchmark::State& state, std::uint64_t floorBytes, double goal) {
    // The rate flag divides the value by the timed seconds and the invert flag flips the result,
    // giving time / (floor * iterations). With a 2 ms floor, 100 iterations and 0.3 s timed, 0.2 /
    // 0.3 inverts to 1.5.
    state.counters["ratio"] =
        benchmark::Counter(memcpyFloor(floorBytes) * double(state.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["goal"] = goal;
}

ImagePair makePair(std::int32_t type, std::uint8_t bgr) {
    ImagePair pair;
    const auto bpp = bytesPerPixelOf(type);
    pair.fromHostBuffer(
        false, ImageDesc(type, bgr, bpp * kWidth, 0, {0, 0, kWidth, kHeight}, {}, 1, 0), 2);
    return pair;
}

// An 8-bit BGRA source with varied colours and alphas (a third of them opaque).
CpuImage makeByteSource(std::int32_t width, std::int32_t height, std::uint8_t bottomUp) {
    CpuImage image;
    image.allocate(ImageDesc(pixel::kByte, 1, std::uint64_t(width) * 4, 0, {0, 0, width, height},
                             {}, bottomUp, 0));
    auto* p = reinterpret_cast<std::uint8_t*>(image.memory().data());
    for (std::uint64_t i = 0; i < image.desc().totalBytes; i += 4) {
        p[i] = std::uint8_t(i * 7);
        p[i + 1] = std::uint8_t(i * 13);
        p[i + 2] = std::uint8_t(i * 29);
        // Pixels 0, 3, 6 and so on get 255; the others get 12 times their index modulo 256, so
        // pixel 1 has 12 and pixel 64 has 0. A blend therefore meets transparent, partial and
        // opaque alphas.
        p[i + 3] = (i / 4) % 3 == 0 ? 255 : std::uint8_t(i * 3);
    }
    return image;
}

std::uint64_t workingBytes(const ImagePair& pair) {
    return pair.working.desc().totalBytes;
}

void BM_FillAllCopy(benchmark::State& state) {
    ImagePair pair = makePair(pixel::kByte, 1);
    for (auto _ : state) {
        fillAll(pair, {0.25f, 0.5f, 0.75f, 1.0f}, false);
        benchmark::ClobberMemory();
    }
    reportRatio(state, workingBytes(pair), 1.5);
}
BENCHMARK(BM_FillAllCopy)->Unit(benchmark::kMillisecond);

void convertBenchmark(benchmark::State& state, std::int32_t type, double goal) {
    ImagePair pair = makePair(type, 1);
    fillAll(pair, {0.25f, 0.5f, 0.75f, 1.0f}, false);
    // A snapshot of the filled working image, copied back before each conversion so that every
    // iteration converts the same input whatever the last one left behind.
    std::vector<std::byte> pristine(workingBytes(pair));
    std::memcpy(pristine.data(), pair.working.memory().data(), pristine.size());
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(pair.working.memory().data(), pristine.data(), pristine.size());
        state.ResumeTiming();
        benchmark::DoNotOptimize(pair.convertToDestination());
        benchmark::ClobberMemory();
    }
    reportRatio(state, workingBytes(pair), goal);
}

void BM_ConvertToByte(benchmark::State& state) {
    convertBenchmark(state, pixel::kByte, 3.0);
}
BENCHMARK(BM_ConvertToByte)->Unit(benchmark::kMillisecond);

void BM_ConvertToHalf(benchmark::State& state) {
    convertBenchmark(state, pixel::kHalf, 5.0);
}
BENCHMARK(BM_ConvertToHalf)->Unit(benchmark::kMillisecond);

void BM_BlendByteSourceUnscaled(benchmark::State& state) {
    ImagePair pair = makePair(pixel::kByte, 1);
    const CpuImage source = makeByteSource(kWidth, kHeight, 1);
    const IntRect rect{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        // Blending over the previous result would change the background with each iteration, so it
        // is refilled off the clock.
        state.PauseTiming();
        fillAll(pair, {0.1f, 0.2f, 0.3f, 0.5f}, false);
        state.ResumeTiming();
        drawImage(pair, source, rect, rect, true);
        benchmark::ClobberMemory();
    }
    // The floor counts both images, since a blend has to read the source as well as update the
    // working image.
    reportRatio(state, workingBytes(pair) + source.desc().totalBytes, 5.0);
}
BENCHMARK(BM_BlendByteSourceUnscaled)->Unit(benchmark::kMillisecond);

// Unscaled copies from a top-down and a bottom-up source into the same working image, timed in
// turn so that both see the same machine; "ratio" is bottom-up over top-down, "floorRatio" the
// top-down copy over the memcpy floor.
void BM_CopyByteSourceBottomUpOverTopDown(benchmark::State& state) {
    ImagePair pair = makePair(pixel::kByte, 1);
    const CpuImage topDown = makeByteSource(kWidth, kHeight, 0);
    const CpuImage bottomUp = makeByteSource(kWidth, kHeight, 1);
    const IntRect rect{0, 0, kWidth, kHeight};
    double topSeconds = 0.0, bottomSeconds = 0.0;
    // The barrier sits before the second clock read, so the writes of the draw are complete within
    // the measured span.
    const auto timed = [&](const CpuImage& source) {
        const auto start = std::chrono::steady_clock::now();
        drawImage(pair, source, rect, rect, false);
        benchmark::ClobberMemory();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        bottomSeconds += timed(bottomUp);
        topSeconds += timed(topDown);
    }
    // Both sums cover the same number of iterations, so the count cancels here; the floor below is
    // for one copy and has to be multiplied by it.
    state.counters["ratio"] = bottomSeconds / topSeconds;
    state.counters["goal"] = 1.1;
    state.counters["floorRatio"] =
        topSeconds /
        (double(state.iterations()) * memcpyFloor(workingBytes(pair) + topDown.desc().totalBytes));
}
BENCHMARK(BM_CopyByteSourceBottomUpOverTopDown)->Unit(benchmark::kMillisecond);

void BM_AreaSampleHalfSize(benchmark::State& state) {
    ImagePair pair = makePair(pixel::kByte, 1);
    // Twice the size on each axis puts four source pixels under each output pixel, and the floor
    // is taken from the source's bytes alone.
    const CpuImage source = makeByteSource(2 * kWidth, 2 * kHeight, 1);
    for (auto _ : state) {
        drawImage(pair, source, {0, 0, 2 * kWidth, 2 * kHeight}, {0, 0, kWidth, kHeight}, false);
        benchmark::ClobberMemory();
    }
    reportRatio(state, source.desc().totalBytes, 20.0);
}
BENCHMARK(BM_AreaSampleHalfSize)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace me
