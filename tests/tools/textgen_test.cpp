/*
 * Checks the text generator from both ends. The GeneratedTexts tests look up messages already
 * compiled into this program, while the Textgen tests write input files to a temporary folder, run
 * the generator as a child process and inspect its exit code, error output and header. Raw-mode
 * headers are not compiled: arrayBytes picks the numbers out of the header text, and
 * loadStoredMessage decodes them, so generator and run-time reader are tested against each other.
 */
#include "messages/test_texts.h"
#include "runtime/text/stored_message.h"
#include "test_support.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <regex>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

std::string load(me::StoredMessage message, std::uint8_t language) {
    return me::loadStoredMessage(message, language);
}

TEST(GeneratedTexts, SingleRecordServesEveryLanguage) {
    // Takes in both ends of the index range, 0 and 255; none of these indexes has a record of its
    // own.
    for (std::uint8_t language : {0, 1, 3, 255})
        EXPECT_EQ(load(me::test_msg::kPlain, language), "Only one record, for every language.");
}

TEST(GeneratedTexts, LanguageRecordBeforeTheFallback) {
    EXPECT_EQ(load(me::test_msg::kTwoLanguages, 3), "Text of language index 3.");
    // Index 5 has no record, so it gets the same fallback text as index 0.
    EXPECT_EQ(load(me::test_msg::kTwoLanguages, 5), "Text of every other language.");
    EXPECT_EQ(load(me::test_msg::kTwoLanguages, 0), "Text of every other language.");
}

TEST(GeneratedTexts, EscapesAndEmptyText) {
    // The blank at the end of the expected text matters: trailing blanks of a message must
    // survive.
    EXPECT_EQ(load(me::test_msg::kEscapes, 0), "tab\there, backslash \\, line\nbreak, kept blank ");
    EXPECT_EQ(load(me::test_msg::kEmpty, 0), "");
    EXPECT_EQ(load(me::test_msg::kEndsInBackslash, 0), "C:\\Temp\\");
}

TEST(GeneratedTexts, LongTextIsCompressedAndRoundTrips) {
    const auto record = me::findStoredMessageRecord(me::test_msg::kLong, 0);
    ASSERT_TRUE(record);
    EXPECT_TRUE(record->compressed);
    std::string expected;
    // Five copies of a 40-character sentence joined by four blanks give 5 * 40 + 4 = 204 bytes,
    // which the stored length must stay below.
    for (int i = 0; i < 5; ++i)
        expected += std::string(i ? " " : "") + "This line repeats so that it compresses.";
    EXPECT_LT(record->length, expected.size());
    EXPECT_EQ(load(me::test_msg::kLong, 0), expected);
}

TEST(GeneratedTexts, TextIsNotStoredInTheClear) {
    const auto& m = me::test_msg::kPlain;
    const std::string bytes(reinterpret_cast<const char*>(m.data), m.size);
    // The word is part of the kPlain text, so finding it would mean the text was stored unchanged.
    EXPECT_EQ(bytes.find("record"), std::string::npos);
}

// Runs the generator; gives its exit code and what it wrote to stderr.
struct ToolRun {
    int code;
    std::string errors;
};
// The command goes through the shell with arguments inserted as they are, so callers put paths in
// single quotes, and no path may contain one itself. Each run overwrites errors.txt in the folder.
// A code of -1 means that the command did not end by a normal exit.
ToolRun runTextgen(const std::string& arguments, const fs::path& folder) {
    const fs::path errors = folder / "errors.txt";
    const std::string command =
        std::string(ME_TEXTGEN) + " " + arguments + " 2>'" + errors.string() + "'";
    const int status = std::system(command.c_str());
    std::ifstream in(errors);
    std::ostringstream text;
    text << in.rdbuf();
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, text.str()};
}

fs::path writeFile(const fs::path& path, const std::string& text) {
    // Binary mode keeps the bytes as given, invalid UTF-8 included. The temporary stream closes at
    // the end of the statement, so the file is complete before the tool reads it.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

TEST(Textgen, RefusesMalformedCatalogues) {
    struct Case {
        std::string text;
        const char* error;
    };
    const Case cases[] = {
        {"kFine: ok\nkOnly[3]: no fallback\n", "bad.msg:2: error: 'kOnly' has no language-0"},
        {"kTwice: a\n\nkTwice: b\n", "bad.msg:3: error: 'kTwice' has a second record"},
        {"kZero[0]: x\n", "bad.msg:1: error: language index must be 1 to 255"},
        {"kBig[256]: x\n", "bad.msg:1: error: language index must be 1 to 255"},
        {"kOdd[x]: x\n", "bad.msg:1: error: expected a language index"},
        {"# note\nkEscape: bad \\q\n", "bad.msg:2: error: unknown escape '\\q'"},
        {"kNoColon text\n", "bad.msg:1: error: expected ':'"},
        {"lowercase: text\n", "bad.msg:1: error: message names look like kSomeName"},
        {"kFine: ok\nkLatin1: caf\xe9\n", "bad.msg:2: error: byte 13 is not valid UTF-8"},
        {"kOverlong: \xc0\xaf\n", "bad.msg:1: error: byte 12 is not valid UTF-8"},
        {"kSurrogate: \xed\xa0\x80\n", "bad.msg:1: error: byte 13 is not valid UTF-8"},
        {"kCut: \xe2\x82\n", "bad.msg:1: error: byte 7 is not valid UTF-8"},
        {std::string("kNul: a\0b\n", 10), "bad.msg:1: error: byte 8 is a NUL byte"},
    };
    for (const Case& c : cases) {
        // A new folder for each case, so the check for bad.h cannot see a header from an earlier
        // one.
        me::test::TempDir dir;
        writeFile(dir.path() / "bad.msg", c.text);
        const ToolRun run =
            runTextgen("messages --namespace me::t --out-dir '" + dir.path().string() + "' '" +
                           (dir.path() / "bad.msg").string() + "'",
                       dir.path());
        // Exactly 1, not just any failure: a shell that cannot find the tool gives 127.
        EXPECT_EQ(run.code, 1) << c.text;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
        EXPECT_FALSE(fs::exists(dir.path() / "bad.h"));
    }
}

// A folder can carry a catalogue's name, and two catalogues in different folders can share one.
// The second case must fail because both inputs would produce same.h in the single output folder.
TEST(Textgen, RefusesInputsThatAreNotCatalogueFiles) {
    me::test::TempDir dir;
    fs::create_directory(dir.path() / "folder.msg");
    fs::create_directory(dir.path() / "sub");
    const fs::path a = writeFile(dir.path() / "same.msg", "kOne: one\n");
    const fs::path b = writeFile(dir.path() / "sub" / "same.msg", "kTwo: two\n");
    const struct {
        std::string arguments;
        std::string error;
    } cases[] = {
        {"'" + (dir.path() / "folder.msg").string() + "'", "folder.msg: error: is not a readable"},
        {"'" + a.string() + "' '" + b.string() + "'", "same.msg: error: writes the same header as"},
    };
    for (const auto& c : cases) {
        const ToolRun run = runTextgen("messages --namespace me::t --out-dir '" +
                                           dir.path().string() + "' " + c.arguments,
                                       dir.path());
        EXPECT_EQ(run.code, 1) << c.arguments;
        EXPECT_NE(run.errors.find(c.error), std::string::npos) << run.errors;
    }
    // Checked after both runs: a refused run must not leave a header behind, not even for the
    // first of the two inputs.
    EXPECT_FALSE(fs::exists(dir.path() / "same.h"));
    EXPECT_FALSE(fs::exists(dir.path() / "folder.h"));
    // Raw mode has to refuse a folder as well; here any non-zero code will do.
    EXPECT_NE(runTextgen("raw --namespace me::t --out '" + (dir.path() / "r.h").string() + "' '" +
                             (dir.path() / "folder.msg").string() + "'",
                         dir.path())
                  .code,
              0);
}

// The header shows each text's start in a comment: cut on a character boundary.
TEST(Textgen, CommentsCutWholeCharacters) {
    me::test::TempDir dir;
    // The accented letter takes bytes 90 and 91 of the text, so a cut after 90 bytes would split
    // it. The expected comment therefore ends after the 89 x characters.
    const std::string text = std::string(89, 'x') + "\xc3\xa9 and more";
    const fs::path input = writeFile(dir.path() / "cut.msg", "kCut: " + text + "\n");
    const ToolRun run = runTextgen("messages --namespace me::t --out-dir '" + dir.path().string() +
                                       "' '" + input.string() + "'",
                                   dir.path());
    ASSERT_EQ(run.code, 0) << run.errors;
    std::ifstream in(dir.path() / "cut.h");
    std::ostringstream header;
    header << in.rdbuf();
    EXPECT_NE(header.str().find("// \"" + std::string(89, 'x') + "\"...\n"), std::string::npos)
        << header.str();
}

TEST(Textgen, RefusesANameDefinedInTwoCatalogues) {
    me::test::TempDir dir;
    const fs::path a = writeFile(dir.path() / "a.msg", "kShared: one\n");
    // kShared stands on the second line so that the reported position shows where the repeated
    // definition is, not just which file holds it.
    const fs::path b = writeFile(dir.path() / "b.msg", "kOther: x\nkShared: two\n");
    const ToolRun run = runTextgen("messages --namespace me::t --out-dir '" + dir.path().string() +
                                       "' '" + a.string() + "' '" + b.string() + "'",
                                   dir.path());
    EXPECT_EQ(run.code, 1);
    EXPECT_NE(run.errors.find("b.msg:2: error: 'kShared' is already defined at"), std::string::npos)
        << run.errors;
}

// The bytes of one generated array, read back from the header text.
std::vector<std::uint8_t> arrayBytes(const std::string& header, const std::string& name) {
    // If the array is missing, start is npos and substr below throws std::out_of_range, which
    // fails the test instead of returning no bytes.
    const std::size_t start = header.find("std::uint8_t " + name + "[] = {");
    const std::size_t end = header.find("};", start);
    std::vector<std::uint8_t> bytes;
    const std::string body = header.substr(start, end - start);
    // Only a number with a comma right after it counts, so the last element needs one too. The 8
    // in uint8_t is not matched, as it has no word boundary around it.
    const std::regex number("\\b\\d+(?=,)");
    for (auto it = std::sregex_iterator(body.begin(), body.end(), number);
         it != std::sregex_iterator(); ++it)
        bytes.push_back(static_cast<std::uint8_t>(std::stoi(it->str())));
    return bytes;
}

TEST(Textgen, RawModeStoresWholeFiles) {
    me::test::TempDir dir;
    std::string source = "__kernel void copy(__global float* d) { d[0] = 1.0f; }\n";
    // The repeated lines make the file worth compressing, which the check of the compressed flag
    // relies on.
    for (int i = 0; i < 20; ++i)
        source += "// padding that compresses well\n";
    const fs::path kernel = writeFile(dir.path() / "blur_pass.cl", source);
    const fs::path header = dir.path() / "kernels.h";
    const ToolRun run = runTextgen("raw --namespace me::kernels --out '" + header.string() + "' '" +
                                       kernel.string() + "'",
                                   dir.path());
    ASSERT_EQ(run.code, 0) << run.errors;
    std::ifstream in(header);
    std::ostringstream text;
    text << in.rdbuf();
    // The constant's name comes from the file name, extension included: blur_pass.cl becomes
    // kBlurPassCl.
    EXPECT_NE(text.str().find("inline constexpr StoredMessage kBlurPassCl{"), std::string::npos);
    const std::vector<std::uint8_t> bytes = arrayBytes(text.str(), "kBlurPassCl");
    // message points into bytes, so the vector has to stay alive while it is used.
    const me::StoredMessage message{bytes.data(), bytes.size()};
    ASSERT_TRUE(me::findStoredMessageRecord(message, 0));
    EXPECT_TRUE(me::findStoredMessageRecord(message, 0)->compressed);
    EXPECT_EQ(me::loadStoredMessage(message, 0), source);
}

TEST(Textgen, RawModeJoinsThePreludeInFrontOfEachFile) {
    me::test::TempDir dir;
    const std::string prelude = "#define ME_X get_global_id(0)\n";
    const fs::path preludeFile = writeFile(dir.path() / "prelude.h", prelude);
    const fs::path first = writeFile(dir.path() / "a.cl", "__kernel void a() {}\n");
    const fs::path second = writeFile(dir.path() / "b.cl", "__kernel void b() {}\n");
    const fs::path header = dir.path() / "kernels.h";
    const ToolRun run = runTextgen("raw --namespace me::kernels --out '" + header.string() +
                                       "' --prelude '" + preludeFile.string() + "' '" +
                                       first.string() + "' '" + second.string() + "'",
                                   dir.path());
    ASSERT_EQ(run.code, 0) << run.errors;
    std::ifstream in(header);
    std::ostringstream text;
    text << in.rdbuf();
    for (const auto& [name, body] : {std::pair{"kACl", "__kernel void a() {}\n"},
                                     std::pair{"kBCl", "__kernel void b() {}\n"}}) {
        const std::vector<std::uint8_t> bytes = arrayBytes(text.str(), name);
        // Each file gets its own copy of the prelude with nothing put in between; the prelude's
        // own line break keeps the kernel on a new line.
        EXPECT_EQ(me::loadStoredMessage({bytes.data(), bytes.size()}, 0), prelude + body);
    }
}

TEST(Textgen, RawModeCanWriteAnEmptyFileAsAnAbsentText) {
    me::test::TempDir dir;
    const fs::path empty = writeFile(dir.path() / "blur.ptx", "");
    const fs::path full = writeFile(dir.path() / "mesh.ptx", ".version 9.0\n");
    const fs::path header = dir.path() / "ptx.h";
    const ToolRun run = runTextgen("raw --namespace me::kernels --empty-is-absent --out '" +
                                       header.string() + "' '" + empty.string() + "' '" +
                                       full.string() + "'",
                                   dir.path());
    ASSERT_EQ(run.code, 0) << run.errors;
    std::ifstream in(header);
    std::ostringstream text;
    text << in.rdbuf();
    // The empty file becomes a message without data and not a record holding an empty text. The
    // other file, from the same run, must still be stored as usual.
    EXPECT_NE(text.str().find("inline constexpr StoredMessage kBlurPtx{};"), std::string::npos);
    const std::vector<std::uint8_t> bytes = arrayBytes(text.str(), "kMeshPtx");
    EXPECT_EQ(me::loadStoredMessage({bytes.data(), bytes.size()}, 0), ".version 9.0\n");
}

} // namespace
