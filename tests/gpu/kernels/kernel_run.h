#pragma once

// Runs one of the plug-in's kernels by its shader-table entry on the PoCL pass context, over
// float textures with sentinel-filled outputs larger than the region, and reads the results
// back; and the sampler arithmetic that references need.

#include "gpu/backends/devices/memory_ref.h"
#include "gpu/passes/core/owned_memory_ref.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "pocl_pass_fixture.h"
#include "runtime/errors/error_context.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <vector>

namespace me::test {

inline constexpr float kSentinel = -7.0f;

// Four float channels per pixel, rows bottom first.
struct FloatImage {
    int width = 0, height = 0;
    std::vector<float> pixels;

    FloatImage(int w, int h, float fill = 0) : width(w), height(h), pixels(4 * w * h, fill) {}
    float* at(int x, int y) { return &pixels[4 * (x + width * y)]; }
    const float* at(int x, int y) const { return &pixels[4 * (x + width * y)]; }
};

// An asymmetric pattern: every channel and position differs, alpha in (0, 1].
inline FloatImage pattern(int w, int h, int seed = 0) {
    FloatImage image(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float* p = image.at(x, y);
            p[0] = float((x * 7 + y * 3 + seed) % 11) / 10;
            p[1] = float(x) / w + float(y * y) / (h * h * 2);
            p[2] = float((x * x + 5 * y + seed) % 13) / 12;
            p[3] = 0.1f + 0.9f * float((x + 2 * y + seed) % 5) / 4;
        }
    return image;
}

enum class Filter { kNearest = 0, kLinear = 1 };

// What a normalised read through a clamp-to-edge sampler gives.
inline std::array<double, 4> sample(const FloatImage& image, Filter filter, double u, double v) {
    auto texel = [&](int x, int y) {
        x = std::clamp(x, 0, image.width - 1);
        y = std::clamp(y, 0, image.height - 1);
        return image.at(x, y);
    };
    std::array<double, 4> out{};
    if (filter == Filter::kNearest) {
        const float* p = texel(int(std::floor(u * image.width)), int(std::floor(v * image.height)));
        for (int c = 0; c < 4; ++c)
            out[c] = p[c];
        return out;
    }
    const double x = u * image.width - 0.5, y = v * image.height - 0.5;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const double a = x - x0, b = y - y0;
    for (int c = 0; c < 4; ++c)
        out[c] = (1 - a) * (1 - b) * texel(x0, y0)[c] + a * (1 - b) * texel(x0 + 1, y0)[c] +
                 (1 - a) * b * texel(x0, y0 + 1)[c] + a * b * texel(x0 + 1, y0 + 1)[c];
    return out;
}

// One launch of an entry's kernel through the shader table on the PoCL pass context: read
// textures, then the written one, then buffers. Execution writes the header from the region.
class KernelRun {
public:
    explicit KernelRun(int entry) : entry_(entry) { EXPECT_TRUE(context_.ready); }

    KernelRun& input(const FloatImage& image, Filter filter) {
        auto& handle = textures_.emplace_back(std::make_unique<TextureHandle>());
        EXPECT_TRUE(
            handle->create(context_, "in", {0, 0, image.width, image.height}, int(filter), 0, 0));
        EXPECT_TRUE(fillTexture(*handle, image.pixels));
        bindings_.push_back({TextureBinding::kRead, handle.get(), false});
        return *this;
    }
    // A buffer of the given bytes, bound in order.
    KernelRun& buffer(const void* bytes, std::size_t size) {
        auto& block = blocks_.emplace_back();
        EXPECT_TRUE(context_.allocateMemory(size, block, AllocOptions().forDevice()));
        context_.copyMemory(block, MemoryRef::host(const_cast<void*>(bytes), size),
                            CopyRegion().setLength(size));
        return *this;
    }
    // Runs over (0, 0, width, height) into a sentinel-filled output of outWidth x outHeight
    // and returns all of that output.
    template <typename Params>
    FloatImage run(Params params, int width, int height, int outWidth, int outHeight) {
        TextureHandle output;
        EXPECT_TRUE(output.create(context_, "out", {0, 0, outWidth, outHeight}, 0, 0, 0));
        FloatImage result(outWidth, outHeight, kSentinel);
        EXPECT_TRUE(fillTexture(output, result.pixels));
        std::vector<TextureBinding> bindings = bindings_;
        bindings.push_back({TextureBinding::kWritten, &output, false});
        std::vector<BufferBinding> buffers;
        for (auto& block : blocks_)
            buffers.push_back({&block, false});
        context_.shaderTable->entry(entry_).execute(context_, &params, sizeof params, bindings,
                                                    buffers, {0, 0, width, height},
                                                    headerValue(params));
        EXPECT_TRUE(currentErrorContext().isClear());
        const std::vector<float> floats = readTextureFloats(context_, output);
        EXPECT_EQ(floats.size(), result.pixels.size());
        std::copy_n(floats.begin(), std::min(floats.size(), result.pixels.size()),
                    result.pixels.begin());
        return result;
    }

private:
    template <typename Params>
    static float headerValue(const Params& params) {
        float value = 0;
        std::memcpy(&value, &params, sizeof value);
        return value;
    }

    int entry_;
    PoclPassContext context_;
    std::vector<std::unique_ptr<TextureHandle>> textures_;
    std::vector<TextureBinding> bindings_;
    std::vector<OwnedMemoryRef> blocks_;
};

// Inside the region the result matches the reference within the tolerance; outside it the
// sentinel is untouched.
template <typename Reference>
void expectRegion(const FloatImage& result, int width, int height, double tolerance,
                  Reference reference) {
    for (int y = 0; y < result.height; ++y)
        for (int x = 0; x < result.width; ++x) {
            const float* got = result.at(x, y);
            if (x >= width || y >= height) {
                for (int c = 0; c < 4; ++c)
                    ASSERT_EQ(got[c], kSentinel) << "written outside at " << x << "," << y;
                continue;
            }
            const std::array<double, 4> want = reference(x, y);
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(got[c], want[c], tolerance) << x << "," << y << " channel " << c;
        }
}

} // namespace me::test
