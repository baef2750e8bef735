#include "client_probe.h"
#include "test_support.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

namespace me {
namespace {

namespace fs = std::filesystem;

// One copy of the probe library under its own name: its own statics, as a second copy of the
// plug-in in the host's process has.
class ProbeCopy {
public:
    ProbeCopy(const fs::path& folder, const char* name) {
        const fs::path path = folder / name;
        fs::copy_file(ME_CLIENT_PROBE, path);
        library_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!library_)
            return;
        makeClients = reinterpret_cast<ProbeMakeClients>(dlsym(library_, "probeMakeClients"));
        pick = reinterpret_cast<ProbePick>(dlsym(library_, "probePick"));
        enumerations = reinterpret_cast<ProbeEnumerations>(dlsym(library_, "probeEnumerations"));
        listing_ = reinterpret_cast<ProbeDeviceListing>(dlsym(library_, "probeDeviceListing"));
    }
    bool loaded() const { return makeClients && pick && enumerations && listing_; }
    std::string listing() const {
        char text[4096];
        listing_(text, sizeof text);
        return text;
    }

    ProbeMakeClients makeClients = nullptr;
    ProbePick pick = nullptr;
    ProbeEnumerations enumerations = nullptr;

private:
    void* library_ = nullptr;
    ProbeDeviceListing listing_ = nullptr;
};

TEST(SharedGpuClientCopies, TwoCopiesShareOneEnumerationAndOneContext) {
    // The copies free the system's OpenCL loader as they end; kept loaded, what it keeps for
    // itself reaches the leak check as its own.
    ASSERT_NE(dlopen("libOpenCL.so.1", RTLD_NOW | RTLD_NODELETE), nullptr);
    const test::TempDir dir;
    const ProbeCopy owner(dir.path(), "copy_a.so");
    const ProbeCopy other(dir.path(), "copy_b.so");
    ASSERT_TRUE(owner.loaded() && other.loaded());
    // Clients made before any refresh, two in the owner copy.
    owner.makeClients(2);
    other.makeClients(1);
    const ProbeDevice picked[] = {owner.pick(0), owner.pick(1), other.pick(0)};
    for (const ProbeDevice& device : picked) {
        EXPECT_EQ(device.framework, 1);
        EXPECT_EQ(device.code, 0);
        EXPECT_NE(device.context, nullptr);
        EXPECT_EQ(device.context, picked[0].context) << "one OpenCL context for every copy";
    }
    EXPECT_EQ(owner.enumerations() + other.enumerations(), 1);

    // The copy that only read the list describes its device as the one that found it does.
    const std::string listing = other.listing();
    EXPECT_EQ(listing, owner.listing());
    EXPECT_NE(listing.find("PoCL"), std::string::npos) << listing;
}

} // namespace
} // namespace me
