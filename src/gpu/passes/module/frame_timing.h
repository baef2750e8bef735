#pragma once

namespace me {

// The time values of a frame that its passes read.
struct FrameTiming {
    float duration = 0; // the time window, in seconds
    float progress = 0; // the frame's position within it
};

} // namespace me
