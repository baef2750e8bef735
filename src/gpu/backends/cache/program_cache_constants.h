#pragma once

#include "registration/build_info.h"
#include "runtime/text/localized_text.h"
#include "runtime/trace/log_file_name.h"

#include <cstdint>
#include <string_view>

// The fixed texts and numbers of the compiled-program cache. Changing any of them orphans the
// files that users already have (they become misses and are rebuilt), so they change only
// with the file format.
namespace me::program_cache {

// Between the parts of a cache key's text: the placeholder mark of message texts, which no
// device name or program code contains.
inline constexpr char kKeySeparator = LocalizedText::kPlaceholderMark;
// Keys a binary to this build, as problem reports name it.
inline constexpr std::string_view kKeyBuildText = kBuildIdentifier;

inline constexpr std::string_view kCudaFileTag = "cuda";
inline constexpr std::string_view kOpenClFileTag = "opencl";
inline constexpr std::string_view kCudaFolderName = "cuda-programs";
inline constexpr std::string_view kOpenClFolderName = "opencl-programs";
inline constexpr char kCudaLockLetter = 'C';
inline constexpr char kOpenClLockLetter = 'O';
// The second letter of both cache locks' names.
inline constexpr char kLockKindLetter = 'D';

// A file's name: prefix, key in decimal, separator, tag, suffix ("program-42_opencl.bin").
inline constexpr std::string_view kFileNamePrefix = "program-";
inline constexpr std::string_view kFileNameSeparator = kLogFileNameSeparator;
inline constexpr std::string_view kFileNameSuffix = ".bin";

// Between the hexadecimal parts of a checksum's text: after the key, the version, the size.
inline constexpr std::string_view kChecksumText1 = "|v";
inline constexpr std::string_view kChecksumText2 = "|n";
inline constexpr std::string_view kChecksumText3 = "|d";

// Byte i of a stored binary is combined with the low 8 bits of i times this factor.
inline constexpr std::uint8_t kScrambleFactor = 0xA7;

// The file header: key (8), version (4), checksum (8), size of the binary (8).
inline constexpr std::uint64_t kHeaderBytes = 28;
// Larger binaries are neither stored nor read: no program of the plug-in comes near it, and a
// size read from a file is never trusted for more.
inline constexpr std::uint64_t kMaxBinaryBytes = 256ull << 20;

// How long a load or store waits for another process to finish with the cache.
inline constexpr long kLockTimeoutMs = 6000;

} // namespace me::program_cache
