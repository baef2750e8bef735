// screen-preview: writes the two CPU screens as PNG files, to look at them without a host.
//
//     screen-preview <folder> <width> <height> <second time> <time scale> [status line ...]
//
// information.png is the information screen with sample report facts at that time; status.png
// the status screen with the given lines (sample lines when none) over a test pattern.
#include "effects/cpu/cpu_drawing.h"
#include "effects/screens/information_screen.h"
#include "effects/screens/status_screen.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <juce_graphics/juce_graphics.h>

namespace me {
namespace {

ImageDesc outputDesc(std::int32_t width, std::int32_t height) {
    return ImageDesc(pixel::kByte, 1, std::uint64_t(width) * 4, 0, {0, 0, width, height}, {}, 0, 0);
}

// An opaque 8-bit pattern: colour ramps with a diagonal stripe.
CpuImage testPattern(std::int32_t width, std::int32_t height) {
    CpuImage image;
    image.allocate(outputDesc(width, height));
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x) {
            auto* p = reinterpret_cast<std::uint8_t*>(image.pixelAddress(x, y));
            const bool stripe = ((x + y) / 16) % 8 == 0;
            p[0] = std::uint8_t(255 * y / std::max(height - 1, 1));
            p[1] = stripe ? 255 : 64;
            p[2] = std::uint8_t(255 * x / std::max(width - 1, 1));
            p[3] = 255;
        }
    return image;
}

bool writePng(ImagePair& pair, const std::string& path) {
    const CpuImage out = pair.convertToDestination();
    if (!out.hasMemory())
        return false;
    const IntRect& r = out.desc().rect;
    juce::Image image(juce::Image::ARGB, r.width, r.height, false);
    {
        const juce::Image::BitmapData pixels(image, juce::Image::BitmapData::writeOnly);
        // Opaque BGRA rows are the framework's ARGB pixels as they lie in memory.
        for (std::int32_t y = 0; y < r.height; ++y)
            std::memcpy(pixels.getLinePointer(y), out.pixelAddress(r.x, r.y + y),
                        out.desc().contentRowBytes);
    }
    const juce::File file(juce::String::fromUTF8(path.c_str()));
    file.deleteFile();
    juce::FileOutputStream stream(file);
    return stream.openedOk() && juce::PNGImageFormat().writeImageToStream(image, stream);
}

int run(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: screen-preview <folder> <width> <height> <second time> "
                             "<time scale> [status line ...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    const std::int32_t width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    InformationScreenFacts facts;
    facts.secondTime = float(std::atof(argv[4]));
    facts.timeScale = float(std::atof(argv[5]));
    facts.effectName = "Module Effect";
    facts.inputWidth = width;
    facts.inputHeight = height;
    facts.errorCode = ErrorCode{808004};
    facts.errorModule = ModuleId{40};
    facts.errorText = "The GPU has too little free memory for this frame size.";
    facts.deviceListText = "OpenCL 0: pocl CPU device (used), OpenCL 1: none, CUDA: no driver "
                           "found on this machine";
    facts.osVersionText = "Linux";
    std::vector<std::string> lines(argv + 6, argv + argc);
    if (lines.empty())
        lines = {"Not enough GPU memory: 379 MB are needed.", "Lower the frame size or close "
                                                              "other GPU programs."};

    ImagePair info;
    if (!info.fromHostBuffer(false, outputDesc(width, height), 2)) {
        std::fprintf(stderr, "screen-preview: %d x %d is not a drawable size\n", width, height);
        return 1;
    }
    drawInformationScreen(info, facts);
    ImagePair status;
    status.fromHostBuffer(false, outputDesc(width, height), 2);
    const CpuImage input = testPattern(width, height);
    drawStatusScreen(status, lines, &input);
    const bool written =
        writePng(info, folder + "/information.png") && writePng(status, folder + "/status.png");
    if (!written)
        std::fprintf(stderr, "screen-preview: cannot write into %s\n", folder.c_str());
    return written ? 0 : 1;
}

} // namespace
} // namespace me

int main(int argc, char** argv) {
    return me::run(argc, argv);
}
