/*
 * Stores a render's outcome code, splits user text into lines and converts the outcome to a status
 * record.
 */
#include "effects/render/render_status.h"

#include <optional>
#include <utility>

namespace me {

void RenderStatus::setCode(ErrorCode newCode, ModuleId newModule) {
    // The empty string also clears the message of an earlier code.
    setCode(newCode, newModule, std::string());
}

void RenderStatus::setCode(ErrorCode newCode, ModuleId newModule, std::string newMessage) {
    code = newCode;
    module = newModule;
    message = std::move(newMessage);
}

void RenderStatus::addLines(std::string_view text) {
    std::string line;
    for (const char c : text) {
        // "a\r\n\nb" therefore yields the two lines "a" and "b".
        if (c == '\r' || c == '\0')
            continue;
        if (c != '\n') {
            line += c;
            continue;
        }
        if (!line.empty())
            lines.push_back(std::move(line));
        // A moved-from string has unspecified content, so it is cleared before reuse.
        line.clear();
    }
    // Keeps a last line that has no newline after it.
    if (!line.empty())
        lines.push_back(std::move(line));
}

StatusRecord RenderStatus::toStatusRecord() const {
    StatusRecord record;
    record.set(code, module, message.empty() ? std::nullopt : std::optional<std::string>(message));
    return record;
}

} // namespace me
