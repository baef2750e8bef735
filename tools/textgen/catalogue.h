#pragma once

#include <cstdint>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace me::textgen {

// A problem in an input file, reported as "file:line: error: what".
class InputError : public std::runtime_error {
public:
    InputError(const std::filesystem::path& file, int line, const std::string& what);
};

struct TextRecord {
    std::uint8_t language = 0;
    std::string text;
    int line = 0;
};

struct Message {
    std::string name;
    std::filesystem::path file;
    int line = 0; // of its first record
    std::vector<TextRecord> records;
};

// The messages of one catalogue file, in order of first appearance. Refuses a malformed line,
// a repeated record and a message without its language-0 record.
std::vector<Message> parseCatalogue(const std::filesystem::path& file);

// One language-0 message holding the whole file, named after it: "blur_pass.cl" is kBlurPassCl.
Message rawFileMessage(const std::filesystem::path& file,
                       const std::filesystem::path& prelude = {});

// The stored-message bytes: per-language records first, the language-0 record last.
std::vector<std::uint8_t> encodeMessage(const Message& message);

// A header that defines, in `nameSpace`, one StoredMessage per message.
// With emptyIsAbsent, a message whose text is empty is written as an absent text (null data).
std::string headerText(const std::string& nameSpace, const std::string& source,
                       const std::vector<Message>& messages, bool emptyIsAbsent = false);

} // namespace me::textgen
