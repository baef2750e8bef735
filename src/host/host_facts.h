#pragma once

#include <cstdint>
#include <string>

namespace me {

// Where global set-up leaves what it learns of the host and of the effect it registers, for
// problem reports. Those sit above the host layer: the report layer installs its recorder when
// the library loads. Until then the facts are not kept.
class HostFactsRecorder {
public:
    virtual void effectRegistered(std::uint32_t effectId) = 0;
    virtual void hostApplication(std::string text) = 0;
    virtual void hostVersion(std::string text) = 0;
    virtual void hostLanguage(std::string text) = 0;

protected:
    ~HostFactsRecorder() = default;
};

void setHostFactsRecorder(HostFactsRecorder* recorder);
// The installed recorder, or one that keeps nothing.
HostFactsRecorder& hostFacts();

} // namespace me
