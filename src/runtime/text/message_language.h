#pragma once

#include <cstdint>
#include <string_view>

// The message language of the process. Languages: 0 not set, 1 the host speaks the plug-in's
// detection language, 2 any other host language, 3 and up only by the user's choice. Each of
// the two values is set once; later calls change nothing.
namespace me {

// The two-letter language code (compared without case) that gives detected language 1.
inline constexpr std::string_view kDetectionLanguageCode = "en";

// Sets the detected language from the host's language text ("en_US", "fr", ...), once.
void detectHostLanguage(std::string_view hostLanguage);
// Sets the user's language, once.
void setMessageLanguage(std::int32_t language);

std::int32_t detectedLanguage();
// The user's language when set, else the detected language; 0 and 2 count as 1.
std::int32_t currentLanguage();
// The language index with which stored messages are read: currentLanguage() - 1.
std::uint8_t currentMessageLanguage();

} // namespace me
