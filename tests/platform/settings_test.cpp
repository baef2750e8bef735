/*
 * Checks how settings are read from environment variables and when they fall back to defaults.
 * Each test sets its variables through EnvOverride objects before asking for a value, so the
 * lookup has to see the current environment. Folder settings accept absolute, well-formed paths;
 * library settings also accept bare names.
 */
#include "env_override.h"
#include "platform/process.h"
#include "platform/settings.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(Settings, VariableOverridesDefault) {
    const test::EnvOverride data("XDG_DATA_HOME", "/some/data");
    const test::EnvOverride common("ME_COMMON_DIR", "/some/common");
    EXPECT_EQ(settingValue(Setting::kUserDataRoot), "/some/data");
    EXPECT_EQ(settingPath(Setting::kCommonDataRoot), "/some/common");
}

TEST(Settings, EmptyUnsetRelativeOrMalformedPathsGiveTheDefault) {
    const test::EnvOverride home("HOME", "/home/someone");
    // The cast gives the list one element type, without which it could not be deduced. A null
    // pointer stands for an unset variable.
    for (const char* value :
         {static_cast<const char*>(nullptr), "", "relative/path", "/not/\x80/text"}) {
        const test::EnvOverride data("XDG_DATA_HOME", value);
        const test::EnvOverride common("ME_COMMON_DIR", value);
        const test::EnvOverride objects("ME_OBJECT_DIR", value);
        EXPECT_EQ(settingValue(Setting::kUserDataRoot), "/home/someone/.local/share");
        EXPECT_EQ(settingValue(Setting::kCommonDataRoot), "/var/tmp");
        // The user id in the default gives each user a separate object folder.
        EXPECT_EQ(settingValue(Setting::kObjectFolder),
                  "/dev/shm/moduleeffect-" + std::to_string(platform::userId()));
    }
}

TEST(Settings, MalformedHomeIsNotUsed) {
    // C3 opens a two-byte character that never comes. The default data root is built from HOME, so
    // the bad byte must not slip in that way; the test leaves open which folder is used instead.
    const test::EnvOverride home("HOME", "/home/\xC3");
    const test::EnvOverride data("XDG_DATA_HOME", nullptr);
    const std::string value = settingValue(Setting::kUserDataRoot);
    EXPECT_EQ(value.find('\xC3'), std::string::npos) << value;
}

TEST(Settings, CudaLibrariesAreNamesTheLoaderSearchesFor) {
    {
        const test::EnvOverride runtime("ME_CUDA_RUNTIME_LIBRARY", nullptr);
        // Empty counts as unset here too.
        const test::EnvOverride driver("ME_CUDA_DRIVER_LIBRARY", "");
        EXPECT_EQ(settingValue(Setting::kCudaRuntimeLibrary), "libcudart.so.13");
        EXPECT_EQ(settingValue(Setting::kCudaDriverLibrary), "libcuda.so.1");
    }
    // No slash, so the loader searches for it. A folder setting would reject such a relative
    // value.
    const test::EnvOverride runtime("ME_CUDA_RUNTIME_LIBRARY", "libother.so");
    const test::EnvOverride driver("ME_CUDA_DRIVER_LIBRARY", "/opt/driver/libcuda.so.1");
    EXPECT_EQ(settingValue(Setting::kCudaRuntimeLibrary), "libother.so");
    EXPECT_EQ(settingValue(Setting::kCudaDriverLibrary), "/opt/driver/libcuda.so.1");
}

TEST(Settings, EachSettingHasItsVariable) {
    EXPECT_EQ(settingVariable(Setting::kUserDataRoot), "XDG_DATA_HOME");
    EXPECT_EQ(settingVariable(Setting::kCommonDataRoot), "ME_COMMON_DIR");
    EXPECT_EQ(settingVariable(Setting::kObjectFolder), "ME_OBJECT_DIR");
}

} // namespace
} // namespace me
