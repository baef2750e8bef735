#pragma once

// effect-host's render step: plays a host rendering a clip through the plug-in, one render a
// frame, and writes every output frame as a PNG file.

#include "picture_files.h"

#include <cstdint>
#include <functional>
#include <string>

namespace me::standin {

class Host;

struct RenderOptions {
    std::string input;                  // a PNG or JPEG file; empty: the test pattern
    std::int32_t width = 0, height = 0; // 0: the input's size (the pattern's 1920 x 1080)
    double fps = 25.0;
    PixelLayout layout = PixelLayout::kByte;
    bool callbackEntry = true; // false: command 11 with CPU images
    std::string outputFolder = ".";
    bool timing = false;
    std::int32_t failFrame = -1; // this frame goes in a pixel format its road refuses
};

// The host's pixel format of a layout on a road, or 0 when the road has none of that layout.
std::uint32_t pixelFormatOf(PixelLayout layout, bool callbackEntry);

class RenderJob {
public:
    // runStep runs one of effect-host's other steps (the set-up the renders need).
    RenderJob(Host& host, const RenderOptions& options,
              std::function<void(const std::string&)> runStep);

    // Reads the input and sizes the host's layer; false (with the reason on stderr) when the
    // input cannot be read or the options do not fit together.
    bool prepare();
    // Renders count frames from time 0; `firstNumber` numbers the first file and grows with
    // every frame written. False when a file could not be written.
    bool run(std::int32_t count, std::int32_t& firstNumber);

    // One frame at a time, for a caller that times frames itself (the frame benchmark): the
    // clip placed once, then the time set and the frame rendered for each frame.
    struct FrameResult {
        std::uint32_t result = 0;
        double milliseconds = 0.0; // the render call alone
        Picture picture;
    };
    FrameResult renderCallback(std::int32_t index, bool fail);
    void setTime(std::int32_t index, std::int32_t count);
    // The host's graph of the clip: a sequence holding one item, the effect's, over its media.
    void placeClip(std::int32_t count);

private:
    FrameResult renderCommand(std::int32_t index, bool fail);

    Host& host_;
    RenderOptions options_;
    std::function<void(const std::string&)> runStep_;
    Picture source_;
};

} // namespace me::standin
