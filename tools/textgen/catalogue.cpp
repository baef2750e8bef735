/*
 * Turns text files into messages and messages into the source of a C++ header. parseCatalogue
 * reads a file whole, checks and splits it line by line and gathers the records of one name into
 * one message, while rawFileMessage wraps a whole file as a single record. headerText then has
 * encodeMessage turn each message into bytes, salted by name and language, and writes them as an
 * array with a StoredMessage over it. Bad input ends the work with an InputError that names the
 * file and, where known, the line.
 */
#include "catalogue.h"

#include "runtime/text/stored_message.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace me::textgen {
namespace {

std::string readFile(const std::filesystem::path& file) {
    // A folder opens like a file and reads as nothing, which would pass as an empty catalogue.
    std::error_code error;
    // The overload with an error code returns false for a missing file instead of throwing, so the
    // caller gets an InputError here too.
    if (!std::filesystem::is_regular_file(file, error))
        throw InputError(file, 0, "is not a readable file");
    // Binary mode keeps every byte, including the CR of a CRLF line end, which parseCatalogue
    // strips itself.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw InputError(file, 0, "cannot be read");
    std::ostringstream text;
    // Inserting an empty buffer sets the fail bit of text, not of in, so an empty file simply
    // yields an empty string.
    text << in.rdbuf();
    if (in.bad())
        throw InputError(file, 0, "cannot be read");
    return text.str();
}

// The length of the well-formed UTF-8 sequence at the start of `text`, or 0 for a byte that
// does not start one (stray continuation, overlong form, surrogate, beyond U+10FFFF).
std::size_t utf8SequenceLength(std::string_view text) {
    // The text must not be empty, since byte 0 is read at once; both callers pass a rest with at
    // least one byte.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    // Only the second byte's range depends on the lead. E0 80 is overlong (80 is below A0), ED A0
    // starts a surrogate (A0 is above 9F) and F4 90 lies beyond U+10FFFF (90 is above 8F).
    unsigned char low = 0x80, high = 0xBF; // the range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF)
        length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else
        return 0;
    // The size test comes first, so a sequence cut off by the end of the text is refused before
    // byte 1 is read.
    if (text.size() < length || byte(1) < low || byte(1) > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i)
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
    return length;
}

// Stored texts are UTF-8 without NUL bytes: the runtime decodes them and hands them on as C
// strings, so a catalogue saved in another encoding stops the build here.
void checkText(std::string_view line, const std::filesystem::path& file, int lineNo) {
    for (std::size_t i = 0; i < line.size();) {
        // NUL is tested apart because it would count as a valid one-byte sequence. The reported
        // position is counted in bytes from 1.
        const std::size_t length = line[i] == '\0' ? 0 : utf8SequenceLength(line.substr(i));
        if (length == 0)
            throw InputError(file, lineNo,
                             "byte " + std::to_string(i + 1) +
                                 (line[i] == '\0'
                                      ? " is a NUL byte"
                                      : " is not valid UTF-8 (save the file as UTF-8)"));
        i += length;
    }
}

// The cast matters here and below: a negative char passed to the cctype functions is undefined
// behaviour, and UTF-8 bytes are negative where char is signed.
bool isNameStart(char c) {
    return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool isNameChar(char c) {
    return isNameStart(c) || std::isdigit(static_cast<unsigned char>(c));
}
bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string unescape(std::string_view text, const std::filesystem::path& file, int line) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        // Steps onto the escaped character. parseLine has already trimmed trailing blanks, so a
        // text ending in two blanks and a backslash keeps the blanks and loses the backslash.
        if (++i == text.size())
            break; // a final backslash only protects the blanks before it
        switch (text[i]) {
        case 'n':
            out += '\n';
            break;
        case 't':
            out += '\t';
            break;
        case '\\':
            out += '\\';
            break;
        default:
            throw InputError(file, line, std::string("unknown escape '\\") + text[i] + "'");
        }
    }
    return out;
}

// "name: text" or "name[n]: text".
std::pair<std::string, TextRecord> parseLine(std::string_view line,
                                             const std::filesystem::path& file, int lineNo) {
    // Marks the first character not yet consumed, moving past the name, an optional index, the
    // colon and the blanks after it.
    std::size_t pos = 0;
    // The line arrives with its leading blanks, so an indented record is refused here.
    if (line.empty() || !isNameStart(line[0]))
        throw InputError(file, lineNo, "expected 'name: text' or 'name[language]: text'");
    while (pos < line.size() && isNameChar(line[pos]))
        ++pos;
    std::string name(line.substr(0, pos));
    if (name.size() < 2 || name[0] != 'k' || !std::isupper(static_cast<unsigned char>(name[1])))
        throw InputError(file, lineNo, "message names look like kSomeName, not '" + name + "'");
    TextRecord record;
    record.line = lineNo;
    if (pos < line.size() && line[pos] == '[') {
        const std::size_t close = line.find(']', pos);
        // Without a closing bracket the length is far too large, but substr clamps it to the end
        // of the line; the npos test below then refuses the line. The limit of three digits keeps
        // stoi in range.
        const std::string_view digits = line.substr(pos + 1, close - pos - 1);
        if (close == std::string_view::npos || digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            throw InputError(file, lineNo, "expected a language index 1 to 255 in '[...]'");
        const int language = std::stoi(std::string(digits));
        // Refuses 0 and 256 to 999, so the cast to eight bits loses nothing; "[007]" passes as 7.
        if (language < 1 || language > 255)
            throw InputError(file, lineNo,
                             "language index must be 1 to 255 (language 0 is the plain "
                             "'name: text' line)");
        record.language = static_cast<std::uint8_t>(language);
        pos = close + 1;
    }
    // The colon must follow directly, without a blank. Nothing needs to come after it: "kName:"
    // gives an empty text.
    if (pos >= line.size() || line[pos] != ':')
        throw InputError(file, lineNo, "expected ':' after the message name '" + name + "'");
    ++pos;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    std::string_view text = line.substr(pos);
    // Trimmed before unescaping, so a newline or tab written as an escape at the end survives.
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    record.text = unescape(text, file, lineNo);
    return {std::move(name), std::move(record)};
}

// 7 bits that differ between records, so equal texts are scrambled differently.
std::uint8_t recordSalt(const std::string& name, std::uint8_t language) {
    // Only the name and language go in, and unsigned arithmetic wraps, so every run gives the same
    // bytes and main.cpp can leave an unchanged header alone.
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    h = (h ^ language) * 16777619u;
    // The shifts fold bits 7 to 27 onto the low seven, and the mask leaves a value from 0 to 127.
    return static_cast<std::uint8_t>((h ^ (h >> 7) ^ (h >> 14) ^ (h >> 21)) & 0x7Fu);
}

// The text's start for a comment line, quoted and escaped as in the catalogue: a backslash at
// the end of a comment line would join the next line of code to the comment.
std::string commentText(std::string_view text) {
    // Counts bytes of the text itself; the quotes, added escapes and dots come on top.
    constexpr std::size_t kMaxBytes = 90;
    std::size_t end = 0; // whole characters only: the header stays valid UTF-8
    while (end < text.size()) {
        // Raw files are not checked as UTF-8. A bad byte has length 0 and would stop the loop from
        // advancing, so it counts as one.
        const std::size_t length = std::max<std::size_t>(1, utf8SequenceLength(text.substr(end)));
        if (end + length > kMaxBytes)
            break;
        end += length;
    }
    const std::string_view shown = text.substr(0, end);
    std::string out = "\"";
    // Other control characters are dropped, such as the CR in a raw file with CRLF line ends. The
    // unsigned cast keeps the bytes of multi-byte characters.
    for (char c : shown) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (c == '\\')
            out += "\\\\";
        else if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    out += '"';
    if (shown.size() < text.size())
        out += "...";
    return out;
}

} // namespace

InputError::InputError(const std::filesystem::path& file, int line, const std::string& what)
    : std::runtime_error(file.string() + (line > 0 ? ":" + std::to_string(line) : "") +
                         ": error: " + what) {}

std::vector<Message> parseCatalogue(const std::filesystem::path& file) {
    std::vector<Message> messages;
    // Holds indexes into messages, not pointers, because push_back may move the elements. Records
    // of one name therefore need not stand together.
    std::map<std::string, std::size_t> byName;
    std::istringstream in(readFile(file));
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // Blank lines and comments are skipped before checkText, so a comment may contain any
        // bytes.
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        checkText(line, file, lineNo);
        auto [name, record] = parseLine(line, file, lineNo);
        // The size is taken before the push_back, so for a new name it is the index the message is
        // about to get.
        auto [it, inserted] = byName.try_emplace(name, messages.size());
        if (inserted)
            messages.push_back({name, file, lineNo, {}});
        Message& message = messages[it->second];
        for (const TextRecord& other : message.records)
            if (other.language == record.language)
                throw InputError(file, lineNo,
                                 "'" + name + "' has a second record for language " +
                                     std::to_string(record.language) + " (the first is on line " +
                                     std::to_string(other.line) + ")");
        message.records.push_back(std::move(record));
    }
    // Checked only after the last line, since a language-0 record may follow its translations.
    for (const Message& message : messages)
        if (std::none_of(message.records.begin(), message.records.end(),
                         [](const TextRecord& r) { return r.language == 0; }))
            throw InputError(file, message.line,
                             "'" + message.name + "' has no language-0 record (add a '" +
                                 message.name + ": text' line)");
    return messages;
}

Message rawFileMessage(const std::filesystem::path& file, const std::filesystem::path& prelude) {
    std::string name = "k";
    bool upper = true;
    // Characters other than letters and digits are dropped and raise the next one, so
    // "blur-pass.cl" and "blur_pass.cl" get the same name; checkUniqueNames in main.cpp refuses
    // such a pair.
    for (char c : file.filename().string()) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    // Joined without a separator: a prelude lacking a final newline runs into the file's first
    // line.
    std::string text = prelude.empty() ? std::string() : readFile(prelude);
    text += readFile(file);
    return {name, file, 0, {{0, std::move(text), 0}}};
}

std::vector<std::uint8_t> encodeMessage(const Message& message) {
    std::vector<std::uint8_t> bytes;
    std::vector<const TextRecord*> order;
    for (const TextRecord& record : message.records)
        order.push_back(&record);
    // The stable partition keeps the catalogue order among the translations: languages 0, 7, 3 are
    // written as 7, 3, 0.
    std::stable_partition(order.begin(), order.end(),
                          [](const TextRecord* r) { return r->language != 0; });
    for (const TextRecord* record : order)
        appendStoredRecord(bytes, record->language, record->text,
                           recordSalt(message.name, record->language));
    return bytes;
}

std::string headerText(const std::string& nameSpace, const std::string& source,
                       const std::vector<Message>& messages, bool emptyIsAbsent) {
    std::ostringstream out;
    out << "// Generated from " << source << " by me_textgen; edit that file instead.\n"
        << "#pragma once\n\n#include \"runtime/text/stored_message.h\"\n\n"
        << "namespace " << nameSpace << " {\n";
    for (const Message& message : messages) {
        // Without the flag an empty text is encoded like any other and stays distinct from an
        // absent one.
        if (emptyIsAbsent && message.records.size() == 1 && message.records[0].text.empty()) {
            out << "\n// (none)\ninline constexpr StoredMessage " << message.name << "{};\n";
            continue;
        }
        const std::vector<std::uint8_t> bytes = encodeMessage(message);
        const std::string data = "stored_data::" + message.name;
        // Dereferenced below without a test, so each message needs a language-0 record;
        // parseCatalogue and rawFileMessage both ensure it.
        const auto english = std::find_if(message.records.begin(), message.records.end(),
                                          [](const TextRecord& r) { return r.language == 0; });
        // The array carries the message's own name, so it sits in a nested namespace to avoid a
        // clash.
        out << "\n// " << commentText(english->text) << "\n"
            << "namespace stored_data {\ninline constexpr std::uint8_t " << message.name
            << "[] = {";
        // Starts a new row every 16 bytes. Without the cast the stream would print each byte as a
        // character instead of a number.
        for (std::size_t i = 0; i < bytes.size(); ++i)
            out << (i % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(bytes[i]) << ',';
        out << "\n};\n} // namespace stored_data\n"
            << "inline constexpr StoredMessage " << message.name << "{" << data << ", sizeof("
            << data << ")};\n";
    }
    out << "\n} // namespace " << nameSpace << "\n";
    return out.str();
}

} // namespace me::textgen
