/*
 * Reads and writes the name in a record's fixed-size field, which need not be terminated when
 * read.
 */
#include "host/records/host_param_record.h"

#include "runtime/text/string_helpers.h"

namespace me {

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
    // Bytes behind the NUL keep their old contents, and operator== still compares them.
    field[cut.size()] = 0;
}

} // namespace me
