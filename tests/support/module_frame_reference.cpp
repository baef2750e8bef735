/*
 * Computes on the CPU the picture expected from the module effect for one frame, and makes a test
 * picture to feed it. The constructor does the work shared by all pixels: the optional pre-blur,
 * the softening for the zoom and the list of sample values. renderRows then evaluates the effect
 * per pixel from those stored results, and render runs it over the whole frame.
 */
#include "module_frame_reference.h"

#include "effects/module/module_constants.h"
#include "gpu/passes/core/pass_constants.h"
#include "module_effect_reference.h"
#include "texel_reference.h"

#include <cmath>

namespace me::test {

FloatFrame asymmetricFrame(std::int32_t width, std::int32_t height) {
    FloatFrame frame{width, height,
                     std::vector<float>(std::size_t(width) * std::size_t(height) * 4)};
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            float* p = &frame.rgba[(std::size_t(y) * std::size_t(width) + std::size_t(x)) * 4];
            // In a 100 by 100 frame the disc sits at (70, 30) with a radius of about 14 pixels,
            // since 0.02 * 10000 is 200. Being off both middle lines and the diagonal, it moves
            // under a flip or a swap of x and y.
            const float dx = float(x) - 0.7f * float(width), dy = float(y) - 0.3f * float(height);
            const bool disc = dx * dx + dy * dy < 0.02f * float(width * width);
            // Squares of 16 pixels: at (20, 5) the sum 1 + 0 is odd, which gives the lower blue of
            // 0.3.
            const bool check = (x / 16 + y / 16) % 2 == 0;
            p[2] = disc ? 1.0f : float(x) / float(width);
            p[1] = disc ? 0.1f : float(y) / float(height);
            p[0] = disc ? 0.2f : check ? 0.8f : 0.3f;
            p[3] = 1.0f;
        }
    return frame;
}

namespace {

Picture toPicture(const FloatFrame& frame) {
    Picture picture(frame.width, frame.height);
    for (std::size_t i = 0; i < picture.texels.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            picture.texels[i][c] = frame.rgba[i * 4 + c];
    return picture;
}

FloatFrame toFrame(const Picture& picture) {
    FloatFrame frame{picture.width, picture.height, std::vector<float>(picture.texels.size() * 4)};
    for (std::size_t i = 0; i < picture.texels.size(); ++i)
        for (std::size_t c = 0; c < 4; ++c)
            frame.rgba[i * 4 + c] = picture.texels[i][c];
    return frame;
}

} // namespace

ModuleFrameReference::ModuleFrameReference(const FloatFrame& input,
                                           const ModuleFrameSettings& settings)
    : settings_(settings) {
    // The settings must name a curve, although the default is null. It is read while the
    // constructor runs; rendering uses the stored samples.
    Picture picture = toPicture(input);
    const int w = picture.width, h = picture.height;
    // The pre-blur has to come first, since the pyramid for the zoom is built from its result.
    if (settings.preBlur && settings.preBlurAmount != kOne) {
        // Softened into a linear, border-addressed texture, then blurred about the centre.
        const float radius = std::fmax(kFloor, settings.preBlurAmount);
        const Picture softened =
            referenceTexelCopy(referencePyramid(picture, radius, settings.aspect), {0, 3}, w, h);
        picture = referenceRadius(softened, {1, 3}, w, h, radius, kB, kB);
    }
    // Softened by resolution as far as the frame's own zoom shrinks the picture.
    const float zoom =
        settings.shaping.scaled(settings.curve->valueAt(settings.timing.progress, 0));
    scaled_ = toFrame(referencePyramid(picture, zoom, settings.aspect));
    samples_ = sampleValues(*settings.curve, settings.timing, settings.shaping, settings.window,
                            clampSampleCount(settings.sampleCount, module::kSampleBlockBytes));
}

// out must already have the size of the scaled input, as render allocates it. Calls with separate
// row ranges write separate floats.
void ModuleFrameReference::renderRows(std::int32_t y0, std::int32_t y1, FloatFrame& out) const {
    const SampledImage in{scaled_.width, scaled_.height, scaled_.rgba, settings_.addressMode};
    const OutputRegion region{0, 0, scaled_.width, scaled_.height};
    for (std::int32_t y = y0; y < y1; ++y)
        for (std::int32_t x = 0; x < scaled_.width; ++x) {
            const Vec4f v =
                moduleEffectReference(in, pixelCentre(x, y, region), settings_.centre, samples_);
            float* p = &out.rgba[(std::size_t(y) * std::size_t(out.width) + std::size_t(x)) * 4];
            p[0] = v.x;
            p[1] = v.y;
            p[2] = v.z;
            p[3] = v.w;
        }
}

FloatFrame ModuleFrameReference::render() const {
    FloatFrame out{scaled_.width, scaled_.height, std::vector<float>(scaled_.rgba.size())};
    renderRows(0, out.height, out);
    return out;
}

} // namespace me::test
