/*
 * Keeps one process-wide recorder pointer that is never null, so callers of hostFacts() need no
 * check.
 */
#include "host/host_facts.h"

#include <atomic>

namespace me {
namespace {

class NoRecorder final : public HostFactsRecorder {
public:
    void effectRegistered(std::uint32_t) override {}
    void hostApplication(std::string) override {}
    void hostVersion(std::string) override {}
    void hostLanguage(std::string) override {}
};

NoRecorder gNoRecorder;
std::atomic<HostFactsRecorder*> gRecorder{&gNoRecorder};

} // namespace

void setHostFactsRecorder(HostFactsRecorder* recorder) {
    // The recorder is not owned and must outlive its use; release pairs with the acquire in
    // hostFacts().
    gRecorder.store(recorder ? recorder : &gNoRecorder, std::memory_order_release);
}

HostFactsRecorder& hostFacts() {
    return *gRecorder.load(std::memory_order_acquire);
}

} // namespace me
