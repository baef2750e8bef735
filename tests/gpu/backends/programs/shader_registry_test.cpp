/*
 * Checks the kernel table that the registry singleton hands out: how program codes and type hashes
 * are computed, which kernel serves each entry number with what launch shape and type, and which
 * PTX image a device capability selects. The expectations are hand-written tables keyed by program
 * code or entry number, and loops compare them with the registry. Kernels are compared by
 * descriptor address, so two lookups agree only when they reach the same object. The tests only
 * read the registry and do not depend on each other's order.
 */
#include "gpu/backends/programs/shader_registry.h"
#include "runtime/text/stored_message.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace me {
namespace {

const ShaderRegistry& registry() {
    return ShaderRegistry::instance();
}

// The pointers lead into the registry's own list, so they stay usable after the return.
std::vector<const ShaderDescriptor*> kernelsOf(std::string_view code) {
    std::vector<const ShaderDescriptor*> found;
    for (const ShaderDescriptor& shader : registry().shaders())
        if (shader.program->code == code)
            found.push_back(&shader);
    return found;
}

// A kernel counts as placed when the module effect or some entry number leads to it. The address
// comparison relies on both lookups returning the same descriptors that shaders() lists.
bool isPlaced(const ShaderDescriptor& shader) {
    if (&shader == &registry().moduleEffectShader())
        return true;
    for (int entry = 0; entry < kShaderEntryCount; ++entry)
        if (registry().forEntry(entry) == &shader)
            return true;
    return false;
}

TEST(ShaderDescriptors, CodeIsTheBytesInMemoryOrderUpToAZero) {
    // The lowest byte comes first: 0x7669444c lies in memory as 4c 44 69 76 and reads LDiv. In
    // 0x4200004c the bytes are 4c 00 00 42, so the text ends after L and the last byte is dropped.
    const struct {
        std::uint32_t code;
        const char* text;
    } cases[] = {
        {0x7669444c, "LDiv"}, {0x4252374b, "K7RB"}, {0x0000424c, "LB"}, {0x4200004c, "L"}, {0, ""}};
    for (const auto& c : cases)
        EXPECT_EQ(ShaderProgramDescriptor(c.code, {}, {}).code, c.text) << c.text;
}

TEST(ShaderDescriptors, TypeNameHashMultipliesBy31ModuloTwoTo32) {
    EXPECT_EQ(typeNameHash("float"), 97526364u);
    EXPECT_EQ(typeNameHash("half"), 3194931u);
    EXPECT_EQ(typeNameHash("uint"), 3589978u);
    // Each step is hash * 31 + character: 105 * 31 + 110 is 3365, and 3365 * 31 + 116 is 104431.
    EXPECT_EQ(typeNameHash("int"), 104431u);
    EXPECT_EQ(typeNameHash(""), 0u);
    // Wraps instead of saturating: 31^7 * 'z' alone is past 2^32.
    EXPECT_EQ(typeNameHash("zzzzzzzz"), 2384944384u);
}

TEST(ShaderRegistry, HoldsTenProgramsWithTheirKernelsAndPtxImages) {
    const struct {
        const char* code;
        std::size_t kernels;
        std::vector<std::int32_t> ptx;
    } expected[] = {
        {"K7RB", 1, {50}},  {"LBlu", 7, {50}}, {"LDiv", 34, {50, 75}}, {"LPPo", 2, {50}},
        {"LOvr", 3, {50}},  {"LBle", 7, {50}}, {"LGeo", 8, {50}},      {"LSOb", 12, {50, 75}},
        {"LTex", 13, {50}}, {"LWip", 3, {50}},
    };
    ASSERT_EQ(registry().programs().size(), std::size(expected));
    // The kernel counts in the table add up to 90, so a kernel outside the listed programs would
    // show here.
    ASSERT_EQ(registry().shaders().size(), 90u);
    for (const auto& e : expected) {
        const ShaderProgramDescriptor* program = registry().program(e.code);
        ASSERT_NE(program, nullptr) << e.code;
        EXPECT_EQ(kernelsOf(e.code).size(), e.kernels) << e.code;
        // Collected in stored order, so the comparison also demands ascending capabilities;
        // picking the last reachable image makes sense only in that order.
        std::vector<std::int32_t> capabilities;
        for (const PtxImage& image : program->ptxImages)
            capabilities.push_back(image.minCapability);
        EXPECT_EQ(capabilities, e.ptx) << e.code;
        EXPECT_FALSE(loadStoredMessage(program->source, 0).empty()) << e.code;
    }
}

TEST(ShaderRegistry, PathsAndEntryNamesAreUniqueAndPathsCarryTheProgramCode) {
    std::set<std::string> paths;
    std::set<std::string> entryNames;
    for (const ShaderDescriptor& shader : registry().shaders()) {
        EXPECT_TRUE(paths.insert(shader.path).second) << shader.path;
        EXPECT_TRUE(entryNames.insert(shader.entryName).second) << shader.entryName;
        // With position 0, rfind can match only at the start, which makes this a prefix test.
        EXPECT_EQ(shader.path.rfind(shader.program->code + kKernelPathSeparator, 0), 0u)
            << shader.path;
        // The 1 counts the separator, so a path that ends right after it fails for having no
        // kernel name.
        EXPECT_GT(shader.path.size(), shader.program->code.size() + 1) << shader.path;
    }
    // One kernel name in two programs stays two kernels.
    const std::string blurCopy = std::string("LBlu") + kKernelPathSeparator + "copy";
    const std::string passCopy = std::string("LDiv") + kKernelPathSeparator + "copy";
    EXPECT_EQ(registry().forEntry(1)->path, blurCopy);
    EXPECT_EQ(registry().forEntry(13)->path, passCopy);
    EXPECT_STRNE(registry().forEntry(1)->entryName, registry().forEntry(13)->entryName);
}

TEST(ShaderRegistry, EachEntryGetsAKernelOfItsProgramAndFiveGetNone) {
    const std::map<std::string, std::vector<std::pair<int, int>>> ranges = {
        {"LBlu", {{0, 6}}},   {"LDiv", {{7, 39}, {41, 41}}},  {"LPPo", {{42, 43}}},
        {"LOvr", {{44, 46}}}, {"LBle", {{47, 51}, {55, 56}}}, {"LGeo", {{58, 65}}},
        {"LSOb", {{66, 76}}}, {"LTex", {{77, 89}}},           {"LWip", {{90, 92}}},
    };
    // Spans include both ends: LDiv gets 33 entries from 7 to 39 and one more from {41, 41}, which
    // matches its 34 kernels.
    std::map<int, std::string> owner;
    for (const auto& [code, spans] : ranges)
        for (const auto& [first, last] : spans)
            for (int entry = first; entry <= last; ++entry)
                owner[entry] = code;
    std::set<const ShaderDescriptor*> used;
    for (int entry = 0; entry < kShaderEntryCount; ++entry) {
        const ShaderDescriptor* shader = registry().forEntry(entry);
        const auto it = owner.find(entry);
        if (it == owner.end()) {
            EXPECT_EQ(shader, nullptr) << entry;
            continue;
        }
        ASSERT_NE(shader, nullptr) << entry;
        EXPECT_EQ(shader->program->code, it->second) << entry;
        EXPECT_TRUE(used.insert(shader).second) << entry << " shares a kernel";
    }
    // The five gaps in the numbering, then the values just outside it on either side, which must
    // give null instead of an out-of-range read.
    for (const int entry : {40, 52, 53, 54, 57, -1, kShaderEntryCount})
        EXPECT_EQ(registry().forEntry(entry), nullptr) << entry;

    EXPECT_EQ(registry().moduleEffectShader().program->code, "K7RB");
    std::vector<std::string> unplaced;
    for (const ShaderDescriptor& shader : registry().shaders())
        if (!isPlaced(shader))
            unplaced.push_back(shader.path);
    // The spans cover 88 entries and the module effect adds one kernel, so exactly one of the 90
    // is left over.
    ASSERT_EQ(unplaced.size(), 1u);
    EXPECT_EQ(unplaced[0].rfind("LSOb", 0), 0u) << unplaced[0];
}

TEST(ShaderRegistry, OnlyLabelKernelsLaunchAsAColumnOrARow) {
    std::map<int, LaunchShape> shapes = {{68, LaunchShape::kColumn}};
    for (const int entry : {69, 70, 71, 73, 75})
        shapes[entry] = LaunchShape::kRow;
    for (const ShaderDescriptor& shader : registry().shaders()) {
        // Area is the default. The kernel without an entry cannot appear in a map keyed by entry,
        // so its row shape is set separately.
        LaunchShape expected = LaunchShape::kArea;
        if (!isPlaced(shader))
            expected = LaunchShape::kRow;
        for (const auto& [entry, shape] : shapes)
            if (registry().forEntry(entry) == &shader)
                expected = shape;
        EXPECT_EQ(shader.launchShape, expected) << shader.path;
    }
}

TEST(ShaderRegistry, TypedVariantsCarryTheirTypeHash) {
    std::map<int, std::string> types;
    for (const int entry :
         {6, 9, 12, 46, 58, 59, 60, 61, 62, 63, 64, 65, 77, 78, 79, 80, 81, 82, 83})
        types[entry] = "float";
    for (const int entry : {7, 10, 26, 27, 28, 67, 68, 69, 70, 71, 72, 73, 74, 75, 76})
        types[entry] = "uint";
    types[8] = types[11] = "half";
    types[66] = "int";
    for (int entry = 0; entry < kShaderEntryCount; ++entry) {
        const ShaderDescriptor* shader = registry().forEntry(entry);
        if (shader == nullptr)
            continue;
        const auto it = types.find(entry);
        // Entries in none of the lists are untyped and must carry 0, which is also the hash of an
        // empty name.
        EXPECT_EQ(shader->typeHash, it == types.end() ? 0u : typeNameHash(it->second)) << entry;
    }
    EXPECT_EQ(registry().moduleEffectShader().typeHash, typeNameHash("float"));
}

TEST(ShaderRegistry, PtxImageIsTheLastOneTheCapabilityReaches) {
    for (const ShaderProgramDescriptor& program : registry().programs()) {
        const bool twoImages = program.code == "LDiv" || program.code == "LSOb";
        // 49 is one below the lowest requirement, so no image qualifies.
        EXPECT_EQ(program.ptxImageFor(49), nullptr) << program.code;
        for (const std::int32_t capability : {50, 74})
            EXPECT_EQ(program.ptxImageFor(capability), &program.ptxImages.front())
                << program.code << " " << capability;
        // 75 itself already reaches the second image, while a program with a single image keeps
        // that one even at 90.
        for (const std::int32_t capability : {75, 90})
            EXPECT_EQ(program.ptxImageFor(capability)->minCapability, twoImages ? 75 : 50)
                << program.code << " " << capability;
    }
}

TEST(ShaderRegistry, EveryImageOfAProgramIsItsPtxOrNoneWithoutThePtxBuild) {
    for (const ShaderProgramDescriptor& program : registry().programs()) {
        const PtxImage& first = program.ptxImages.front();
        // Compares addresses, not contents: a program's images differ in minCapability but must
        // point at one stored text.
        for (const PtxImage& image : program.ptxImages)
            EXPECT_EQ(image.text.data, first.text.data) << program.code;
#ifdef ME_PTX_BUILT
        // A kernel file that the CUDA compiler refuses leaves its program without a text.
        ASSERT_TRUE(first.hasText()) << program.code;
        EXPECT_NE(loadStoredMessage(first.text, 0).find(".target sm_"), std::string::npos)
            << program.code;
#else
        EXPECT_FALSE(first.hasText()) << program.code;
#endif
    }
}

} // namespace
} // namespace me
