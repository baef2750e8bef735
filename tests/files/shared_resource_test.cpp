#include "env_override.h"
#include "files/shared_resource.h"
#include "runtime/trace/snapshot_registry.h"
#include "test_support.h"

#include <dlfcn.h>
#include <filesystem>
#include <gtest/gtest.h>

namespace me {
namespace {

namespace fs = std::filesystem;

using Probe = int (*)();

// A copy of the probe library under its own name, so the loader keeps it apart from the others.
// It stays loaded until the process ends, as a plug-in copy in a host would, so the state of
// its runtime stays reachable.
class ModuleCopy {
public:
    ModuleCopy(const fs::path& folder, const char* name) {
        const fs::path path = folder / name;
        fs::copy_file(ME_STATUS_PROBE, path);
        if (void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE))
            probe_ = reinterpret_cast<Probe>(dlsym(library, "probeSharedResourceStatus"));
    }
    int status() const { return probe_ ? probe_() : -1; }

private:
    Probe probe_ = nullptr;
};

TEST(SharedResource, OneCopyPerProcessHoldsIt) {
    const test::TempDir dir;
    const ModuleCopy first(dir.path(), "copy_a.so");
    const ModuleCopy second(dir.path(), "copy_b.so");
    EXPECT_EQ(first.status(), kSharedResourceHeld);
    EXPECT_EQ(second.status(), kSharedResourceElsewhere);
    EXPECT_EQ(first.status(), kSharedResourceHeld) << "on every call";
    EXPECT_EQ(sharedResourceStatus(), kSharedResourceElsewhere);
    const std::string snapshots = SnapshotRegistry::instance().dump("\n", true);
    EXPECT_NE(snapshots.find("ShCS"), std::string::npos) << snapshots;
    EXPECT_NE(snapshots.find("held elsewhere"), std::string::npos) << snapshots;

    const fs::path unsafe = dir.path() / "unsafe";
    fs::create_directory(unsafe);
    fs::permissions(unsafe, fs::perms::all);
    const test::EnvOverride objects("ME_OBJECT_DIR", unsafe.c_str());
    const ModuleCopy third(dir.path(), "copy_c.so");
    EXPECT_EQ(third.status(), kSharedResourceUnavailable);
}

TEST(SharedResource, StatusTexts) {
    EXPECT_EQ(sharedResourceStatusText(2), "held");
    EXPECT_EQ(sharedResourceStatusText(3), "held elsewhere");
    EXPECT_EQ(sharedResourceStatusText(17), "17");
}

} // namespace
} // namespace me
