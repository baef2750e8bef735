#pragma once

// Frames rendered by the built plug-in, loaded into this process and driven by the host
// stand-in as effect-host drives it: GPU frames on the host's PoCL context through the render
// callback. One host for the process; each clip sets its size and the zoom's parameters.

#include "host_standin.h"
#include "picture_files.h"
#include "render_job.h"

#include <memory>
#include <string>

namespace me::bench {

class PluginFrames {
public:
    // A clip of two frames of width x height; zoom: the second zoom method towards twice the
    // start amount, else the defaults.
    PluginFrames(std::int32_t width, std::int32_t height, bool zoom);

    // Empty when frames can be rendered, else what failed last.
    const std::string& error() const { return error_; }
    // Renders the clip's second frame (halfway through it): the seconds of the render call,
    // which returns with the frame finished in the host's buffer; negative when it failed.
    double renderFrame();
    // The last frame's picture, read back by the host.
    const standin::Picture& picture() const { return picture_; }

    // Disposes the GPU, tears the plug-in down and lets its host go, so that another host
    // stand-in can come; no frames render after it.
    static void release();

private:
    std::unique_ptr<standin::RenderJob> job_;
    standin::Picture picture_;
    std::string error_;
};

} // namespace me::bench
