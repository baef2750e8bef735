// The CUDA images the build makes of the plug-in's kernel files: each program's image links on
// the stand-in and holds both forms of its kernels, whose parameters are the launch arguments
// that the CUDA back-end fills.

#include "cuda_program_fixture.h"
#include "gpu/backends/cuda/cuda_program.h"
#include "gpu/backends/programs/shader_registry.h"

#include <gtest/gtest.h>
#include <map>

#ifdef ME_PTX_BUILT

namespace me::cuda::test {
namespace {

constexpr std::size_t kTexture = sizeof(CudaTextureArg);
constexpr std::size_t kPointer = 8; // a buffer, the parameter block or the constant block

struct Expected {
    const char* entryName;
    std::vector<std::size_t> parameters;
};

// The declared parameter sizes of each loaded kernel, by name.
std::map<std::string, std::vector<std::size_t>> loadedKernels() {
    std::map<std::string, std::vector<std::size_t>> kernels;
    CudaStandinKernel k{};
    for (std::size_t i = 0; cudaStandinKernelAt(i, &k) == 0; ++i) {
        std::vector<std::size_t>& sizes = kernels[k.name];
        for (int p = 0; p < k.parameterCount; ++p)
            sizes.push_back(cudaStandinKernelParameterSize(i, p));
    }
    return kernels;
}

class ProgramImageTest : public CudaProgramTest {
protected:
    // Builds each kernel from the registry's descriptor of the program and checks both forms.
    void expectKernels(std::string_view code, const std::vector<Expected>& expected) {
        const ShaderProgramDescriptor* program = ShaderRegistry::instance().program(code);
        ASSERT_NE(program, nullptr) << code;
        std::map<std::string_view, const ShaderDescriptor*> byEntry;
        for (const ShaderDescriptor& shader : ShaderRegistry::instance().shaders())
            if (shader.program == program)
                byEntry[shader.entryName] = &shader;
        for (const Expected& e : expected) {
            ASSERT_TRUE(byEntry.count(e.entryName)) << e.entryName;
            CudaProgram built(cache_.get());
            EXPECT_TRUE(built.build(*device_, KernelSource::of(*byEntry[e.entryName]), 0))
                << e.entryName;
        }
        EXPECT_TRUE(currentErrorContext().isClear());
        const auto kernels = loadedKernels();
        for (const Expected& e : expected)
            for (const std::string_view suffix : {kKernel8Suffix, kKernel16Suffix}) {
                const std::string name = std::string(e.entryName).append(suffix);
                const auto found = kernels.find(name);
                ASSERT_NE(found, kernels.end()) << name;
                EXPECT_EQ(found->second, e.parameters) << name;
            }
    }

    static bool hasImage(std::string_view code) {
        const ShaderProgramDescriptor* program = ShaderRegistry::instance().program(code);
        return program && !program->ptxImages.empty() && program->ptxImages.front().hasText();
    }
};

TEST_F(ProgramImageTest, TheRegionCopyImageHoldsItsKernels) {
    ASSERT_TRUE(hasImage("LPPo"));
    const std::vector<std::size_t> copy = {kTexture, kTexture, kPointer, kPointer};
    expectKernels("LPPo", {{"ppo_regionCopy", copy}, {"ppo_regionBlend", copy}});
}

TEST_F(ProgramImageTest, TheImagePassImageHoldsItsTransferAndPyramidKernels) {
    ASSERT_TRUE(hasImage("LDiv"));
    const std::vector<std::size_t> transfer = {kTexture, kPointer, kPointer, kPointer};
    const std::vector<std::size_t> oneToOne = {kTexture, kTexture, kPointer, kPointer};
    expectKernels("LDiv",
                  {
                      {"div_unpackUint", transfer},
                      {"div_unpackHalf", transfer},
                      {"div_unpackFloat", transfer},
                      {"div_packUint", transfer},
                      {"div_packHalf", transfer},
                      {"div_packFloat", transfer},
                      {"div_clear", {kTexture, kPointer, kPointer}},
                      {"div_copy", oneToOne},
                      {"div_downsample", oneToOne},
                      {"div_radius", oneToOne},
                      {"div_texelCopy", oneToOne},
                      {"div_levelBlend", {kTexture, kTexture, kTexture, kPointer, kPointer}},
                  });
}

// One kernel or two of each shape of launch arguments in the other programs: read and written
// textures, buffers, and the work-group memory and atomics of the labelling and range passes.
TEST_F(ProgramImageTest, TheOtherProgramImagesHoldTheirKernels) {
    const std::size_t t = kTexture;
    const std::size_t p = kPointer;
    const struct {
        std::string_view code;
        std::vector<Expected> kernels;
    } cases[] = {
        {"LDiv",
         {{"div_fourInputMix", {t, t, t, t, t, p, p}},
          {"div_readBackRangeFirst", {t, p, p, p}},
          {"div_deviceRangeFirst", {t, p, p, p}},
          {"div_deviceRangeSecond", {t, t, p, p, p}}}},
        {"LBle", {{"ble_threeInput", {t, t, t, t, p, p}}, {"ble_overlay", {t, t, t, p, p}}}},
        {"LOvr", {{"ovr_twoColourShape", {t, t, p, p}}, {"ovr_primitiveList", {t, t, p, p, p}}}},
        {"LGeo", {{"geo_meshItems58", {t, t, t, p, p, p}}, {"geo_meshItems61", {t, p, p, p}}}},
        {"LSOb",
         {{"sob_boundsReduce", {t, p, p, p}},
          {"sob_labelRow", {t, t, p, p, p}},
          {"sob_labelColumn", {t, p, p, p}},
          {"sob_labelFirstList", {p, p, p}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_TRUE(hasImage(c.code));
        expectKernels(c.code, c.kernels);
    }
}

} // namespace
} // namespace me::cuda::test

#endif
