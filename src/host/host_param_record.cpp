/*
 * Reads and writes the fixed-size, NUL-terminated name field of a raw parameter record, shortening
 * text only between UTF-8 sequences.
 */
#include "host/host_param_record.h"

namespace me {

std::string_view utf8Prefix(std::string_view text, std::size_t maxBytes) {
    if (text.size() <= maxBytes)
        return text;
    // text[end] exists, since the text is longer than maxBytes. For "aé", three bytes, and
    // maxBytes 2, end steps back from the second byte of "é" to 1.
    std::size_t end = maxBytes;
    // Step back over continuation bytes to the start of the sequence that would be split.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

std::string HostParamRecord::name() const {
    const char* field = reinterpret_cast<const char*>(bytes_.data() + abi::param::kName);
    std::size_t length = 0;
    while (length < abi::param::kNameSize && field[length] != '\0')
        ++length;
    return std::string(field, length);
}

void HostParamRecord::setName(std::string_view name) {
    const std::string_view cut =
        utf8Prefix(name.substr(0, name.find('\0')), abi::param::kNameSize - 1);
    unsigned char* field = bytes_.data() + abi::param::kName;
    std::memcpy(field, cut.data(), cut.size());
    field[cut.size()] = 0;
}

} // namespace me
