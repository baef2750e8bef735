#include "catalogue.h"

#include "runtime/stored_message.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <map>
#include <sstream>

namespace me::textgen {
namespace {

std::string readFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw InputError(file, 0, "cannot be read");
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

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
    std::size_t pos = 0;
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
        const std::string_view digits = line.substr(pos + 1, close - pos - 1);
        if (close == std::string_view::npos || digits.empty() || digits.size() > 3 ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            throw InputError(file, lineNo, "expected a language index 1 to 255 in '[...]'");
        const int language = std::stoi(std::string(digits));
        if (language < 1 || language > 255)
            throw InputError(file, lineNo,
                             "language index must be 1 to 255 (language 0 is the plain "
                             "'name: text' line)");
        record.language = static_cast<std::uint8_t>(language);
        pos = close + 1;
    }
    if (pos >= line.size() || line[pos] != ':')
        throw InputError(file, lineNo, "expected ':' after the message name '" + name + "'");
    ++pos;
    while (pos < line.size() && isBlank(line[pos]))
        ++pos;
    std::string_view text = line.substr(pos);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    record.text = unescape(text, file, lineNo);
    return {std::move(name), std::move(record)};
}

// 7 bits that differ between records, so equal texts are scrambled differently.
std::uint8_t recordSalt(const std::string& name, std::uint8_t language) {
    std::uint32_t h = 2166136261u;
    for (char c : name)
        h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    h = (h ^ language) * 16777619u;
    return static_cast<std::uint8_t>((h ^ (h >> 7) ^ (h >> 14) ^ (h >> 21)) & 0x7Fu);
}

std::string commentText(std::string_view text) {
    std::string out;
    for (char c : text.substr(0, 90)) {
        if (c == '\n')
            out += "\\n";
        else if (c == '\t')
            out += "\\t";
        else if (static_cast<unsigned char>(c) >= 0x20)
            out += c;
    }
    if (text.size() > 90)
        out += "...";
    return out;
}

} // namespace

InputError::InputError(const std::filesystem::path& file, int line, const std::string& what)
    : std::runtime_error(file.string() + (line > 0 ? ":" + std::to_string(line) : "") +
                         ": error: " + what) {}

std::vector<Message> parseCatalogue(const std::filesystem::path& file) {
    std::vector<Message> messages;
    std::map<std::string, std::size_t> byName;
    std::istringstream in(readFile(file));
    std::string line;
    for (int lineNo = 1; std::getline(in, line); ++lineNo) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string::npos || line[first] == '#')
            continue;
        auto [name, record] = parseLine(line, file, lineNo);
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
    for (const Message& message : messages)
        if (std::none_of(message.records.begin(), message.records.end(),
                         [](const TextRecord& r) { return r.language == 0; }))
            throw InputError(file, message.line,
                             "'" + message.name + "' has no language-0 record (add a '" +
                                 message.name + ": text' line)");
    return messages;
}

Message rawFileMessage(const std::filesystem::path& file) {
    std::string name = "k";
    bool upper = true;
    for (char c : file.filename().string()) {
        if (!std::isalnum(static_cast<unsigned char>(c))) {
            upper = true;
            continue;
        }
        name += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return {name, file, 0, {{0, readFile(file), 0}}};
}

std::vector<std::uint8_t> encodeMessage(const Message& message) {
    std::vector<std::uint8_t> bytes;
    std::vector<const TextRecord*> order;
    for (const TextRecord& record : message.records)
        order.push_back(&record);
    std::stable_partition(order.begin(), order.end(),
                          [](const TextRecord* r) { return r->language != 0; });
    for (const TextRecord* record : order)
        appendStoredRecord(bytes, record->language, record->text,
                           recordSalt(message.name, record->language));
    return bytes;
}

std::string headerText(const std::string& nameSpace, const std::string& source,
                       const std::vector<Message>& messages) {
    std::ostringstream out;
    out << "// Generated from " << source << " by me_textgen; edit that file instead.\n"
        << "#pragma once\n\n#include \"runtime/stored_message.h\"\n\n"
        << "namespace " << nameSpace << " {\n";
    for (const Message& message : messages) {
        const std::vector<std::uint8_t> bytes = encodeMessage(message);
        const std::string data = "stored_data::" + message.name;
        const auto english = std::find_if(message.records.begin(), message.records.end(),
                                          [](const TextRecord& r) { return r.language == 0; });
        out << "\n// " << commentText(english->text) << "\n"
            << "namespace stored_data {\ninline constexpr std::uint8_t " << message.name
            << "[] = {";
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
