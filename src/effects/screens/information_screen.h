#pragma once

#include "runtime/errors/error_ids.h"

#include <cstdint>
#include <string>

namespace me {

class ImagePair;

// What the last problem report says, and the system facts written with it.
struct ReportFacts {
    ErrorCode errorCode{0};
    std::uint32_t errorDetail = 0x80000000u;
    ModuleId errorModule{0};
    std::string errorText;
    std::string deviceListText;
    std::string osVersionText;
};

// What the information screen shows, taken from the render and the last problem report.
struct InformationScreenFacts : ReportFacts {
    float secondTime = 0.0f; // of the render's time record
    float timeScale = 0.0f;  // 0: no pulse
    std::string effectName;
    std::int32_t inputWidth = 0;
    std::int32_t inputHeight = 0;
    bool fromCommandEntry = true;
};

// The screen drawn in place of frames after a problem report: a slowly pulsing background and
// the facts of the report, centred.
void drawInformationScreen(ImagePair& pair, const InformationScreenFacts& facts);

} // namespace me
