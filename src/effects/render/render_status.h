#pragma once

#include "runtime/errors/error_context.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace me {

// The outcome of one render as the render stages see it.
struct RenderStatus {
    std::uint8_t skip = 0;
    std::uint8_t hasOutput = 1; // the CPU pass runs only while set
    ErrorCode code{0};
    ModuleId module{40};
    std::string message;
    // Lines for the user: their presence skips device work and draws the status screen.
    std::vector<std::string> lines;

    void setSkip() { skip = 1; }
    void clearHasOutput() { hasOutput = 0; }
    void setCode(ErrorCode newCode, ModuleId newModule);
    void setCode(ErrorCode newCode, ModuleId newModule, std::string newMessage);
    // Appends the text's non-empty lines; carriage returns and NULs are dropped.
    void addLines(std::string_view text);
    void reset() { *this = RenderStatus(); }

    bool isSkipped() const { return skip != 0; }
    bool producesOutput() const { return hasOutput != 0; }
    bool hasError() const { return !lines.empty(); }
    bool hasCode() const { return code != ErrorCode{0}; }
    StatusRecord toStatusRecord() const;
};

} // namespace me
