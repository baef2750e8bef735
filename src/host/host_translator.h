#pragma once

#include "host/host_abi.h"
#include "runtime/text/message_translator.h"

namespace me {

// The message translator backed by the host's translation service. It owns nothing: the host's
// table stays the host's.
class HostTranslator final : public MessageTranslator {
public:
    explicit HostTranslator(abi::HostTable service) : service_(service) {}

    bool has(const std::string& text) const override;
    std::string translate(const std::string& text) const override;
    std::string translateName(const std::string& text, std::size_t maxLength) const override;
    std::string formatInt32(std::int32_t value) const override;
    std::string formatInt64(std::int64_t value) const override;
    std::string formatUInt64(std::uint64_t value) const override;
    std::string formatDouble(double value) const override;

private:
    abi::HostTable service_;
};

// Once per process, on the first call with a basic table: acquires the host's translation
// service and installs a HostTranslator as the process-wide translator. Without the service
// nothing is installed and the attempt is not repeated.
void installHostTranslator(abi::HostTable basicTable);

} // namespace me
