/*
 * Keeps two process-wide language values, one from the host and one from the user, and reduces
 * them to the index with which stored messages are read. Both are combined anew at each read, so a
 * user's choice made after detection still takes effect.
 */
#include "runtime/text/message_language.h"

#include <atomic>
#include <cctype>

namespace me {
namespace {

// Set once, before other threads build texts, but read from any thread.
std::atomic<std::int32_t> userChoice{0};
std::atomic<std::int32_t> detected{0};
std::atomic<bool> userChoiceMade{false};
std::atomic<bool> detectionDone{false};

bool startsWithDetectionCode(std::string_view text) {
    if (text.size() < 2)
        return false;
    for (std::size_t i = 0; i < 2; ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) != kDetectionLanguageCode[i])
            return false;
    return true;
}

} // namespace

void detectHostLanguage(std::string_view hostLanguage) {
    if (!detectionDone.exchange(true))
        detected.store(startsWithDetectionCode(hostLanguage) ? 1 : 2);
}

void setMessageLanguage(std::int32_t language) {
    // A first call with 0 uses up the one chance too: the detected language then stays in force.
    if (!userChoiceMade.exchange(true))
        userChoice.store(language);
}

std::int32_t detectedLanguage() {
    return detected.load();
}

std::int32_t currentLanguage() {
    const std::int32_t user = userChoice.load();
    const std::int32_t language = user != 0 ? user : detected.load();
    return language == 0 || language == 2 ? 1 : language;
}

std::uint8_t currentMessageLanguage() {
    const std::int32_t language = currentLanguage();
    // Without the range check the cast would wrap: 258 would give index 1 instead of 0.
    return language < 1 || language > 256 ? 0 : static_cast<std::uint8_t>(language - 1);
}

} // namespace me
