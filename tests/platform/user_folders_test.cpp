/*
 * Checks where application data and the plugin itself are found, that parent folders are created,
 * and how path texts are split. The data folder tests depend on the environment: the first reads
 * the variables already set for the run, the second overrides them.
 */
#include "env_override.h"
#include "platform/user_folders.h"
#include "test_support.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

namespace me {
namespace {

juce::File fileAt(const std::filesystem::path& path) {
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

TEST(ApplicationDataFolder, KindsFollowTheFolderSettings) {
    // Both variables must be set before the program runs, as getenv would otherwise return null.
    const juce::File user(std::getenv("XDG_DATA_HOME"));
    const juce::File common(std::getenv("ME_COMMON_DIR"));
    // Kinds 0 and 2 share the user root and differ in the folder name; 1 uses the common root.
    // Numbers without a folder give an empty File.
    EXPECT_EQ(applicationDataFolder(0), user.getChildFile("moduleeffect"));
    EXPECT_EQ(applicationDataFolder(1), common.getChildFile("moduleeffect"));
    EXPECT_EQ(applicationDataFolder(2), user.getChildFile("moduleeffect-data"));
    EXPECT_EQ(applicationDataFolder(5), juce::File());
    EXPECT_EQ(applicationDataFolder(-1), juce::File());
    // Equal addresses show that a reference to one stored object is returned.
    EXPECT_EQ(&applicationDataFolder(0), &applicationDataFolder(0)) << "computed once";
}

TEST(ApplicationDataFolder, RootThatIsNotTextIsNotUsed) {
    const test::EnvOverride home("HOME", "/home/someone");
    const test::EnvOverride data("XDG_DATA_HOME", "/tmp/\x80");
    // Asks the function that takes a location, because the stored folders may have been computed
    // before the overrides were set.
    EXPECT_EQ(applicationDataFolderAt(DataLocation::kUser, false),
              juce::File("/home/someone/.local/share/moduleeffect"));
}

TEST(PluginFile, IsTheModuleThatHoldsTheCode) {
    EXPECT_EQ(pluginFile().getFileName(), "platform_test");
    EXPECT_EQ(pluginFolder(), pluginFile().getParentDirectory());
}

TEST(EnsureParentFolders, MakesMissingParentsUnlessAFileIsInTheWay) {
    const test::TempDir dir;
    const juce::File deep = fileAt(dir.path() / "a" / "b" / "c" / "file.txt");
    EXPECT_TRUE(ensureParentFolders(deep));
    EXPECT_TRUE(deep.getParentDirectory().isDirectory());
    EXPECT_TRUE(ensureParentFolders(deep)) << "an existing folder is fine";

    std::ofstream(dir.path() / "plain") << "x";
    // "plain" is a file, so "plain/sub" cannot be made and the call must report failure.
    EXPECT_FALSE(ensureParentFolders(fileAt(dir.path() / "plain" / "sub" / "file.txt")));
    EXPECT_TRUE(ensureParentFolders(juce::File("/file-at-the-root")));
}

TEST(PathTexts, FileNameAndParentFolder) {
    struct Case {
        const char* path;
        const char* name;
        const char* parent;
    };
    // A slash at the end is dropped before splitting, so "/a/b/" gives "b" in "/a". A file at the
    // root keeps "/" as its parent, while a bare name has an empty one.
    const Case cases[] = {
        {"/a/b/file.txt", "file.txt", "/a/b"},
        {"/a/b/", "b", "/a"},
        {"/file", "file", "/"},
        {"relative", "relative", ""},
        {"dir/grüße.json", "grüße.json", "dir"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileNameText(c.path), c.name) << c.path;
        EXPECT_EQ(parentFolderText(c.path), c.parent) << c.path;
    }
}

} // namespace
} // namespace me
