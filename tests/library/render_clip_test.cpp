// Clips rendered through the built library by effect-host, as a user renders them: the frames'
// result codes, the PNG files, parameter changes between frames, and a frame the host hands over
// in a format its road refuses.

#include "picture_files.h"
#include "test_support.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <jpeglib.h>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>

extern char** environ;

namespace me {
namespace {

using standin::Picture;

struct HostRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string readFile(const std::filesystem::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// effect-host over the built library in a home of its own, with PoCL's CPU device; the
// suite's runs share one compiler cache.
class RenderClip : public ::testing::Test {
protected:
    static void SetUpTestSuite() { pocl_ = new test::TempDir; }
    static void TearDownTestSuite() {
        delete pocl_;
        pocl_ = nullptr;
    }

    HostRun effectHost(const std::vector<std::string>& args) {
        const std::filesystem::path& home = home_.path();
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.push_back("POCL_CACHE_DIR=" + pocl_->path().string());
        for (const auto& [name, folder] :
             {std::pair{"XDG_DATA_HOME", "data"}, std::pair{"ME_OBJECT_DIR", "objects"},
              std::pair{"ME_COMMON_DIR", "common"}}) {
            std::filesystem::create_directories(home / folder);
            env.push_back(std::string(name) + "=" + (home / folder).string());
        }
        env.emplace_back("ME_OPENCL_ACCEPT_CPU=1");
        std::vector<std::string> argv = {ME_EFFECT_HOST, "--library",
                                         test::pluginLibraryPath().string(), "--output",
                                         frames().string()};
        argv.insert(argv.end(), args.begin(), args.end());

        const std::string outPath = (home / "stdout.txt").string();
        const std::string errPath = (home / "stderr.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        std::vector<char*> argp, envp;
        for (std::string& a : argv)
            argp.push_back(a.data());
        argp.push_back(nullptr);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        pid_t child = 0;
        HostRun run;
        if (posix_spawn(&child, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        run.out = readFile(outPath);
        run.err = readFile(errPath);
        return run;
    }

    std::filesystem::path frames() const { return home_.path() / "frames"; }
    Picture frame(int number) const {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", number);
        Picture picture;
        std::string error;
        EXPECT_TRUE(standin::readPicture((frames() / name).string(), picture, error)) << error;
        return picture;
    }
    // The result code of each frame's progress line, in order.
    static std::vector<std::string> results(const HostRun& run) {
        std::vector<std::string> codes;
        const std::regex line(R"(frame \d+/\d+ .* result (\S+))");
        for (std::sregex_iterator it(run.err.begin(), run.err.end(), line), end; it != end; ++it)
            codes.push_back((*it)[1]);
        return codes;
    }
    static std::size_t notices(const HostRun& run) {
        std::size_t count = 0;
        for (std::size_t at = run.out.find("notice (kind"); at != std::string::npos;
             at = run.out.find("notice (kind", at + 1))
            ++count;
        return count;
    }
    // The index effect-host gives the parameter of this name in its parameter listing.
    static std::string paramIndex(const HostRun& run, const std::string& name) {
        std::smatch match;
        const std::regex line("#(\\d+) type \\d+ name \"" + name + "\"");
        return std::regex_search(run.out, match, line) ? match[1].str() : std::string();
    }
    // The frames come out only when every pass of the road is there; until then a pass reports
    // that it has no program.
    static bool passesMissing(const HostRun& run) {
        return run.out.find("(code 808000)") != std::string::npos;
    }
    static bool hasPicture(const Picture& picture) {
        bool opaque = false, varied = false;
        for (std::size_t i = 0; i < picture.rgba.size(); i += 4) {
            opaque = opaque || picture.rgba[i + 3] != 0;
            varied = varied || std::memcmp(&picture.rgba[i], &picture.rgba[0], 4) != 0;
        }
        return opaque && varied;
    }

    static inline test::TempDir* pocl_ = nullptr;
    test::TempDir home_;
};

bool writeJpeg(const std::string& path, const Picture& picture) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file)
        return false;
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = JDIMENSION(picture.width);
    info.image_height = JDIMENSION(picture.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 100, TRUE);
    info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = 1; // no chroma halving
    jpeg_start_compress(&info, TRUE);
    std::vector<std::uint8_t> rgb(std::size_t(picture.width) * 3);
    for (std::int32_t y = 0; y < picture.height; ++y) {
        for (std::int32_t x = 0; x < picture.width; ++x)
            std::memcpy(&rgb[std::size_t(x) * 3], picture.row(y) + 4 * x, 3);
        JSAMPROW row = rgb.data();
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return std::fclose(file) == 0;
}

// What effect-host hands over and reads back: every byte value survives each host layout, and
// the channels go in memory order B, G, R, A.
TEST(HostPixelLayouts, EveryByteSurvivesEachLayout) {
    std::vector<std::uint8_t> rgba(256 * 4);
    for (std::size_t i = 0; i < rgba.size(); ++i)
        rgba[i] = std::uint8_t(i / 4 + (i % 4) * 64);
    for (const standin::PixelLayout layout :
         {standin::PixelLayout::kByte, standin::PixelLayout::kFloat, standin::PixelLayout::kHalf}) {
        std::vector<std::uint8_t> host(256 * standin::bytesPerPixel(layout));
        standin::packRow(rgba.data(), 256, layout, host.data());
        std::vector<std::uint8_t> back(rgba.size());
        standin::unpackRow(host.data(), 256, layout, back.data());
        EXPECT_EQ(back, rgba) << int(layout);
    }
    const std::uint8_t red[4] = {255, 0, 0, 255};
    float bgra[4] = {};
    standin::packRow(red, 1, standin::PixelLayout::kFloat, bgra);
    EXPECT_EQ(bgra[2], 1.0f);
    EXPECT_EQ(bgra[0], 0.0f);
}

// Whatever the result, every frame has its PNG at the layer's size and a progress line with
// its code, on both roads.
TEST_F(RenderClip, EveryFrameGetsItsFileAndItsCode) {
    for (const char* entry : {"callback", "command"}) {
        const HostRun run = effectHost({"--entry", entry, "--size", "320x180", "render:2"});
        ASSERT_EQ(run.exitCode, 0) << run.err;
        EXPECT_EQ(results(run).size(), 2u) << run.err;
        for (int n : {0, 1}) {
            const Picture picture = frame(n);
            EXPECT_EQ(picture.width, 320) << entry;
            EXPECT_EQ(picture.height, 180) << entry;
        }
        std::filesystem::remove_all(frames());
    }
}

// A command render below 200 pixels copies its input: the picture comes back as it went in,
// the right way up, from a PNG in either CPU format and from a JPEG.
TEST_F(RenderClip, ASmallCommandRenderGivesBackItsPicture) {
    const Picture pattern = standin::testPattern(150, 90);
    const std::string png = (home_.path() / "in.png").string();
    const std::string jpeg = (home_.path() / "in.jpg").string();
    std::string error;
    ASSERT_TRUE(standin::writePng(png, pattern, error)) << error;
    ASSERT_TRUE(writeJpeg(jpeg, pattern));
    // The largest difference of a channel, and the mean one.
    struct Case {
        std::string input, format;
        int largest;
        double mean;
    };
    for (const Case& c :
         {Case{png, "bgra", 0, 0.0}, Case{png, "float", 0, 0.0}, Case{jpeg, "bgra", 64, 1.0}}) {
        const HostRun run =
            effectHost({"--entry", "command", "--input", c.input, "--format", c.format, "render"});
        ASSERT_EQ(results(run), std::vector<std::string>{"0"}) << run.err;
        const Picture out = frame(0);
        ASSERT_EQ(out.width, pattern.width);
        ASSERT_EQ(out.height, pattern.height);
        int largest = 0;
        double sum = 0.0;
        for (std::size_t i = 0; i < out.rgba.size(); ++i) {
            const int difference = std::abs(int(out.rgba[i]) - int(pattern.rgba[i]));
            largest = std::max(largest, difference);
            sum += difference;
        }
        EXPECT_LE(largest, c.largest) << c.input << " " << c.format;
        EXPECT_LE(sum / double(out.rgba.size()), c.mean) << c.input << " " << c.format;
        std::filesystem::remove_all(frames());
    }
}

TEST_F(RenderClip, FramesRenderOnBothRoads) {
    for (const std::vector<std::string>& road :
         {std::vector<std::string>{"--entry", "callback", "--format", "half"},
          std::vector<std::string>{"--entry", "command", "--format", "float"}}) {
        std::vector<std::string> args = road;
        args.insert(args.end(), {"--size", "320x180", "render:3"});
        const HostRun run = effectHost(args);
        if (passesMissing(run))
            GTEST_SKIP() << "a render pass has no GPU program yet";
        const std::string ok = road[1] == "callback" ? "0x00000000" : "0";
        EXPECT_EQ(results(run), std::vector<std::string>(3, ok)) << run.err;
        EXPECT_EQ(notices(run), 0u) << run.out;
        for (int n : {0, 1, 2})
            EXPECT_TRUE(hasPicture(frame(n))) << road[1] << " frame " << n;
        std::filesystem::remove_all(frames());
    }
}

// Each frame shows its own parameters: nothing of the frame before stays in it.
TEST_F(RenderClip, ParameterSetsABAGiveEqualFirstAndThirdFrames) {
    const HostRun listing = effectHost({"setup", "params"});
    const std::string start = paramIndex(listing, "Starting zoom level");
    ASSERT_FALSE(start.empty()) << listing.out;
    const HostRun run =
        effectHost({"--size", "320x180", "--set", start + "=150", "render:1", "--set",
                    start + "=300", "render:1", "--set", start + "=150", "render:1"});
    if (passesMissing(run))
        GTEST_SKIP() << "a render pass has no GPU program yet";
    ASSERT_EQ(results(run), std::vector<std::string>(3, "0x00000000")) << run.err;
    const Picture a = frame(0), b = frame(1), again = frame(2);
    EXPECT_TRUE(hasPicture(a));
    EXPECT_NE(a.rgba, b.rgba);
    EXPECT_EQ(a.rgba, again.rgba);
}

TEST_F(RenderClip, ARefusedFrameMakesOneReportAndTheInformationScreenFollows) {
    const HostRun run = effectHost({"--size", "320x180", "--fail-frame", "3", "render:6"});
    if (passesMissing(run))
        GTEST_SKIP() << "a render pass has no GPU program yet";
    const std::vector<std::string> codes = results(run);
    ASSERT_EQ(codes.size(), 6u) << run.err;
    for (int n : {0, 1, 2})
        EXPECT_EQ(codes[std::size_t(n)], "0x00000000") << "frame " << n;
    // The refused frame is skipped and leaves the host's frame empty; the information screens
    // after it answer with the render failure.
    EXPECT_FALSE(hasPicture(frame(3)));
    for (int n : {4, 5})
        EXPECT_EQ(codes[std::size_t(n)], "0x80090005") << "frame " << n;
    EXPECT_EQ(notices(run), 1u) << run.out;
    // The one report is the refusal's, as the effect's status document tells.
    std::string status;
    for (const auto& entry :
         std::filesystem::directory_iterator(home_.path() / "data" / "moduleeffect" / "status"))
        status += readFile(entry.path());
    EXPECT_NE(status.find("\"errorCode\": 71009"), std::string::npos) << status;

    // The screen's background follows the frame's time; its text stays in the middle rows.
    const Picture four = frame(4), five = frame(5), rendered = frame(2);
    EXPECT_NE(four.rgba, rendered.rgba);
    EXPECT_NE(four.rgba, five.rgba);
    for (const Picture* screen : {&four, &five}) {
        const auto uniformRows = [&](std::int32_t from, std::int32_t to) {
            for (std::int32_t y = from; y < to; ++y)
                for (std::int32_t x = 0; x < screen->width; ++x)
                    if (std::memcmp(screen->row(y) + 4 * x, screen->row(0), 4) != 0)
                        return false;
            return true;
        };
        EXPECT_TRUE(uniformRows(0, screen->height / 8));
        EXPECT_TRUE(uniformRows(screen->height - screen->height / 8, screen->height));
        EXPECT_FALSE(uniformRows(screen->height / 4, 3 * screen->height / 4));
    }
}

} // namespace
} // namespace me
