/*
 * Reduces PTX text to a target number, kernel names and parameter sizes, and carries that
 * description through a binary format of its own. The driver entries use it in three steps:
 * cuLinkAddData_v2 parses, cuLinkComplete encodes and cuModuleLoadDataEx decodes. encodeBinary and
 * decodeBinary must agree on the order and width of the fields, so a change to one needs the same
 * change in the other. Both parsePtx and decodeBinary build a local program and assign the out
 * parameter at the very end, so on failure it keeps its old content and the error text is set.
 */
#include "ptx_image.h"

#include <cctype>
#include <cstring>

namespace me::cuda_standin {
namespace {

constexpr char kBinaryTag[8] = {'S', 'T', 'N', 'D', 'C', 'B', 'I', 'N'};
// 8 bytes each, so the payload starts at offset 24.
constexpr std::size_t kHeaderBytes = 24; // tag, total size, checksum
// Limits how far decodeBinary follows the size field of an image, since the checksum reads that
// many bytes.
constexpr std::uint64_t kMaxBinaryBytes = std::uint64_t(1) << 30;

std::string withoutComments(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n')
                ++i;
            // The newline is kept so that the words around a comment stay apart. The loop's own
            // increment then steps over it.
            if (i < text.size())
                out += '\n';
            continue;
        }
        out += text[i];
    }
    return out;
}

// The dot counts as a name character, so a directive does not match inside a longer dotted word.
// The cast is needed because isalnum is undefined for negative char values.
bool isNameChar(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$' || c == '.';
}

// The position right after `directive` used as a whole word, or npos.
std::size_t findDirective(const std::string& text, const char* directive, std::size_t from = 0) {
    const std::size_t length = std::strlen(directive);
    for (std::size_t at = text.find(directive, from); at != std::string::npos;
         at = text.find(directive, at + 1)) {
        // Both neighbours are checked: ".entry" is found in ".entry blur" but not in
        // ".entry_point".
        const bool startsWord = at == 0 || !isNameChar(text[at - 1]);
        const bool endsWord = at + length == text.size() || !isNameChar(text[at + length]);
        if (startsWord && endsWord)
            return at + length;
    }
    return std::string::npos;
}

void skipBlanks(const std::string& text, std::size_t& at) {
    while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at])))
        ++at;
}

// Returns 0 for a word that is no known type, which is how parseParameter passes over other
// qualifiers.
std::size_t typeBytes(std::string_view type) {
    static constexpr struct {
        const char* name;
        std::size_t bytes;
    } kTypes[] = {{".u8", 1},  {".s8", 1},  {".b8", 1},  {".u16", 2}, {".s16", 2},
                  {".b16", 2}, {".f16", 2}, {".u32", 4}, {".s32", 4}, {".b32", 4},
                  {".f32", 4}, {".u64", 8}, {".s64", 8}, {".b64", 8}, {".f64", 8}};
    for (const auto& row : kTypes)
        if (type == row.name)
            return row.bytes;
    return 0;
}

// One ".param ..." declaration of an entry's list.
bool parseParameter(std::string_view declaration, std::size_t& bytes) {
    // Splits at white space. ".param .align 4 .b8 buf[12]" gives five tokens, an element size of 1
    // and a count of 12, so 12 bytes.
    std::vector<std::string> tokens;
    std::string token;
    for (const char c : declaration) {
        if (std::isspace(static_cast<unsigned char>(c))) {
            if (!token.empty())
                tokens.push_back(std::move(token));
            // A moved-from string has an unspecified value, so it must be cleared before the next
            // token.
            token.clear();
        } else {
            token += c;
        }
    }
    if (!token.empty())
        tokens.push_back(std::move(token));
    if (tokens.size() < 3 || tokens.front() != ".param")
        return false;
    std::size_t element = 0;
    // Leaves out the first token, .param, and the last, the name. The number after .align is
    // skipped, and the last known type sets the size.
    for (std::size_t i = 1; i + 1 < tokens.size(); ++i) {
        if (tokens[i] == ".align")
            ++i;
        else if (const std::size_t size = typeBytes(tokens[i]))
            element = size;
    }
    if (element == 0)
        return false;
    std::size_t count = 1;
    const std::string& name = tokens.back();
    if (const std::size_t open = name.find('['); open != std::string::npos) {
        // Empty brackets convert to 0 and are refused below, so an array needs an explicit length.
        count = std::strtoull(name.c_str() + open + 1, nullptr, 10);
        if (count == 0 || name.back() != ']')
            return false;
    }
    bytes = element * count;
    return true;
}

// The multiplication wraps modulo 2^64, which is well defined for unsigned values. The result
// depends on the order of the bytes too.
std::uint64_t checksumOf(const unsigned char* bytes, std::size_t size) {
    std::uint64_t hash = 14695981039346656037ull;
    for (std::size_t i = 0; i < size; ++i)
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    return hash;
}

// Appends the value in the machine's own byte order, which Reader::get expects. Callers name T
// explicitly so that the stored width does not depend on the type of the argument.
template <typename T>
void put(std::vector<unsigned char>& out, T value) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof value);
}

// Walks over bytes it does not own, which must outlive it. at_ stays at or below size_, so size_ -
// at_ cannot wrap, and a failed read does not move the position.
class Reader {
public:
    Reader(const unsigned char* bytes, std::size_t size) : bytes_(bytes), size_(size) {}
    template <typename T>
    bool get(T& value) {
        if (size_ - at_ < sizeof value)
            return false;
        std::memcpy(&value, bytes_ + at_, sizeof value);
        at_ += sizeof value;
        return true;
    }
    bool getText(std::string& text, std::size_t length) {
        if (size_ - at_ < length)
            return false;
        text.assign(reinterpret_cast<const char*>(bytes_ + at_), length);
        at_ += length;
        return true;
    }
    bool atEnd() const { return at_ == size_; }

private:
    const unsigned char* bytes_;
    std::size_t size_;
    std::size_t at_ = 0;
};

} // namespace

bool parsePtx(std::string_view raw, PtxProgram& out, std::string& error) {
    // Text ends at the first NUL, so data passed with its terminator parses the same as without
    // it.
    const std::string text = withoutComments(raw.substr(0, raw.find('\0')));
    std::size_t at = findDirective(text, ".version");
    if (at == std::string::npos) {
        error = "error: not PTX: no .version directive";
        return false;
    }
    skipBlanks(text, at);
    if (at >= text.size() || !std::isdigit(static_cast<unsigned char>(text[at]))) {
        error = "error: malformed .version directive";
        return false;
    }
    // Searches from the start again, so the order of .version and .target is not checked.
    at = findDirective(text, ".target");
    if (at == std::string::npos) {
        error = "error: not PTX: no .target directive";
        return false;
    }
    skipBlanks(text, at);
    if (text.compare(at, 3, "sm_") != 0 || at + 3 >= text.size() ||
        !std::isdigit(static_cast<unsigned char>(text[at + 3]))) {
        error = "error: .target names no sm_NN architecture";
        return false;
    }
    PtxProgram program;
    // atoi stops at the first non-digit, so "sm_80, debug" gives 80.
    program.target = std::atoi(text.c_str() + at + 3);

    // The search resumes where the previous entry's name or parameter list ended.
    for (std::size_t entry = findDirective(text, ".entry"); entry != std::string::npos;
         entry = findDirective(text, ".entry", entry)) {
        skipBlanks(text, entry);
        PtxKernel kernel;
        while (entry < text.size() && isNameChar(text[entry]))
            kernel.name += text[entry++];
        if (kernel.name.empty()) {
            error = "error: .entry without a name";
            return false;
        }
        skipBlanks(text, entry);
        if (entry < text.size() && text[entry] == '(') {
            const std::size_t close = text.find(')', entry);
            if (close == std::string::npos) {
                error = "error: unterminated parameter list of " + kernel.name;
                return false;
            }
            const std::string list = text.substr(entry + 1, close - entry - 1);
            std::size_t start = 0;
            // The <= lets the last piece be handled: its comma is set to list.size(), and the next
            // start lies beyond it. For "()" the single piece is empty and skipped, leaving no
            // parameters.
            while (start <= list.size()) {
                std::size_t comma = list.find(',', start);
                if (comma == std::string::npos)
                    comma = list.size();
                const std::string_view piece(list.data() + start, comma - start);
                if (piece.find_first_not_of(" \t\r\n") != std::string_view::npos) {
                    std::size_t bytes = 0;
                    if (!parseParameter(piece, bytes)) {
                        error = "error: malformed parameter of " + kernel.name;
                        return false;
                    }
                    kernel.parameterSizes.push_back(bytes);
                }
                start = comma + 1;
            }
            entry = close;
        }
        program.kernels.push_back(std::move(kernel));
    }
    out = std::move(program);
    return true;
}

// For target 86 and one kernel "blur" with parameters of 8 and 4 bytes, the payload takes 4 + 4 +
// 4 + 4 + 4 + 16 = 36 bytes and the binary 60.
std::vector<unsigned char> encodeBinary(const PtxProgram& program) {
    std::vector<unsigned char> payload;
    put<std::uint32_t>(payload, static_cast<std::uint32_t>(program.target));
    put<std::uint32_t>(payload, static_cast<std::uint32_t>(program.kernels.size()));
    for (const PtxKernel& kernel : program.kernels) {
        put<std::uint32_t>(payload, static_cast<std::uint32_t>(kernel.name.size()));
        payload.insert(payload.end(), kernel.name.begin(), kernel.name.end());
        put<std::uint32_t>(payload, static_cast<std::uint32_t>(kernel.parameterSizes.size()));
        for (const std::size_t size : kernel.parameterSizes)
            put<std::uint64_t>(payload, size);
    }
    std::vector<unsigned char> binary(kBinaryTag, kBinaryTag + sizeof kBinaryTag);
    // The stored size includes the header, while the checksum covers the payload alone.
    put<std::uint64_t>(binary, kHeaderBytes + payload.size());
    put<std::uint64_t>(binary, checksumOf(payload.data(), payload.size()));
    binary.insert(binary.end(), payload.begin(), payload.end());
    return binary;
}

// The image comes without a length, so the caller must pass memory that holds the tag and, if that
// matches, as many bytes as the size field states.
bool decodeBinary(const void* image, PtxProgram& out, std::string& error) {
    const auto* bytes = static_cast<const unsigned char*>(image);
    std::uint64_t total = 0, checksum = 0;
    if (!bytes || std::memcmp(bytes, kBinaryTag, sizeof kBinaryTag) != 0) {
        error = "error: the image is not a linked binary";
        return false;
    }
    std::memcpy(&total, bytes + 8, sizeof total);
    std::memcpy(&checksum, bytes + 16, sizeof checksum);
    // The order matters: a total below 24 would make the subtraction wrap, so the bounds are
    // tested before the checksum reads.
    if (total < kHeaderBytes || total > kMaxBinaryBytes ||
        checksumOf(bytes + kHeaderBytes, total - kHeaderBytes) != checksum) {
        error = "error: the linked binary is damaged";
        return false;
    }
    Reader reader(bytes + kHeaderBytes, total - kHeaderBytes);
    PtxProgram program;
    std::uint32_t target = 0, count = 0;
    bool ok = reader.get(target) && reader.get(count);
    program.target = static_cast<int>(target);
    // Testing ok in both loops ends them at the first short read, however large the stored counts
    // are.
    for (std::uint32_t k = 0; ok && k < count; ++k) {
        PtxKernel kernel;
        std::uint32_t nameLength = 0, parameters = 0;
        ok = reader.get(nameLength) && reader.getText(kernel.name, nameLength) &&
             reader.get(parameters);
        for (std::uint32_t p = 0; ok && p < parameters; ++p) {
            std::uint64_t size = 0;
            ok = reader.get(size);
            kernel.parameterSizes.push_back(size);
        }
        program.kernels.push_back(std::move(kernel));
    }
    // Bytes left over after the last kernel are an error too, even when the checksum matches.
    if (!ok || !reader.atEnd()) {
        error = "error: the linked binary is malformed";
        return false;
    }
    out = std::move(program);
    return true;
}

} // namespace me::cuda_standin
