// CUDA programs against the stand-in: PTX image choice, link and module load through the
// compiled-program cache, kernel lookup, launch geometry and arguments.

#include "cuda_program_fixture.h"
#include "gpu/backends/cuda/cuda_program.h"
#include "gpu/backends/cuda/cuda_program_cache.h"
#include "gpu/passes/core/alloc_options.h"
#include "gpu/passes/core/cuda_device_texture.h"
#include "gpu/passes/core/cuda_shader_program.h"
#include "gpu/passes/core/device_memory.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/trace/trace_scope.h"
#include "test_program_ptx.h"
#include "trace_inspect.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <gtest/gtest.h>

namespace me::cuda::test {
namespace {

using me::test::FreshTrace;
using me::test::textOf;

// The scopes entered with these tags, in order: each tag followed by its cache field ("MC").
std::vector<std::string> scopes(const FreshTrace& trace, std::initializer_list<std::string> tags) {
    // Keeps trace order whatever the order of the tags. The field is cut to four characters, so an
    // entry whose text holds "MC=y" gives "SCLM MC=y", and one without the field gives the bare
    // tag.
    std::vector<std::string> out;
    for (const auto& step : trace.steps())
        for (const std::string& tag : tags)
            if (step.tag == tag && step.kind == TraceEntryKind::kEnter) {
                const std::string text = textOf(*step.event);
                const std::size_t at = text.find("MC");
                out.push_back(at == std::string::npos ? tag : tag + " " + text.substr(at, 4));
            }
    return out;
}

// Checks the top error and then clears the context, so a loop of failing cases, or a later check
// for a clear context, does not see this error again.
void expectError(std::uint32_t code, ModuleId module, std::uint32_t line) {
    const ErrorRecord& error = currentErrorContext().top();
    EXPECT_EQ(error.code, code);
    EXPECT_EQ(error.module, module);
    EXPECT_EQ(error.line, line);
    currentErrorContext().clear();
}

CudaStandinLaunch launchAt(std::size_t index) {
    CudaStandinLaunch launch{};
    EXPECT_EQ(cudaStandinLaunchAt(index, &launch), 0);
    return launch;
}

template <typename T>
T argumentOf(std::size_t launch, int argument) {
    T value{};
    EXPECT_EQ(cudaStandinLaunchArgument(launch, argument, &value, sizeof value), sizeof value);
    return value;
}

// Texture, buffer, buffer, parameters, constants.
constexpr int kTextureArgBytes = int(sizeof(CudaTextureArg));
// The position is the argument index that the launch tests read: 0 and 1 are textures, 2 and 3
// buffers, 4 the parameter block and 5 the constant block. The kernel's PTX is written from these
// sizes, so they must match what the launch passes.
const std::vector<int> kLaunchParameters = {kTextureArgBytes, kTextureArgBytes, 8, 8, 8, 8};

// Shape 0 uses 16 by 16 blocks, shape 1 columns of 1024 and shape 2 rows of 1024; shape 7 falls
// back to the blocks of shape 0. Grids round up: 1080 / 16 = 67.5 gives 68, and 2500 / 1024 gives
// 3. For INT_MAX the result is 134217728, which adding 15 in 32-bit arithmetic before the division
// would spoil. Zero and negative sizes give a grid of 0, not a negative count.
TEST(CudaLaunchGeometry, BlocksFollowTheShapeAndGridsRoundUpWithoutOverflow) {
    struct Case {
        std::int32_t shape, width, height;
        CudaLaunchGeometry expected;
    };
    const Case cases[] = {
        {0, 1920, 1080, {16, 16, 120, 68}},
        {7, 1920, 1080, {16, 16, 120, 68}},
        {1, 300, 2500, {1, 1024, 300, 3}},
        {2, 2500, 300, {1024, 1, 3, 300}},
        {0, INT_MAX, 1, {16, 16, 134217728, 1}},
        {2, INT_MAX, 1, {1024, 1, 2097152, 1}},
        {0, 0, 10, {16, 16, 0, 1}},
        {1, -5, -5, {1, 1024, 0, 0}},
    };
    for (const Case& c : cases) {
        const CudaLaunchGeometry g = cudaLaunchGeometry(c.shape, {0, 0, c.width, c.height});
        EXPECT_EQ(g.blockX, c.expected.blockX) << c.shape << " " << c.width;
        EXPECT_EQ(g.blockY, c.expected.blockY) << c.shape << " " << c.width;
        EXPECT_EQ(g.gridX, c.expected.gridX) << c.shape << " " << c.width;
        EXPECT_EQ(g.gridY, c.expected.gridY) << c.shape << " " << c.width;
    }
}

// The text ends at the smallest of three limits: the reported length, the buffer size and the
// first zero byte. A reported 5000 over 1024 bytes gives 1024, and a zero at index 3 gives "xxx".
TEST(CudaJitLog, IsCutToTheReportedLengthAndNeverPastTheBuffer) {
    std::vector<char> buffer(1024, 'x');
    EXPECT_EQ(jitLogText(buffer, 5000).size(), 1024u);
    EXPECT_EQ(jitLogText(buffer, 10), std::string(10, 'x'));
    buffer[3] = '\0';
    EXPECT_EQ(jitLogText(buffer, 1024), "xxx");
    EXPECT_EQ(jitLogText(buffer, 0), "");
}

// List order decides, not the highest capability: device 80 gets image 75 from the ascending list
// but image 50 from the descending one. An image without text is passed over, an equal capability
// suits, and nonzero options match none of these images.
TEST_F(CudaProgramTest, TheLastImageThatSuitsTheDeviceIsChosen) {
    // The fixture keeps the bytes in a deque, so the first view stays valid when the second text
    // is added.
    const StoredMessage a = stored("image 50"), b = stored("image 75");
    const std::vector<PtxImage> ascending = {{50, a}, {75, b}};
    const std::vector<PtxImage> descending = {{75, b}, {50, a}};
    const std::vector<PtxImage> withoutText = {{50, a}, {60, StoredMessage{}}};
    struct Case {
        const std::vector<PtxImage>* images;
        std::int32_t capability;
        std::uint64_t options;
        const char* expected; // null: no image
    };
    const Case cases[] = {
        {&ascending, 61, 0, "image 50"},   {&ascending, 80, 0, "image 75"},
        {&ascending, 75, 0, "image 75"},   {&descending, 80, 0, "image 50"},
        {&withoutText, 80, 0, "image 50"}, {&ascending, 35, 0, nullptr},
        {&ascending, 80, 1, nullptr},
    };
    for (const Case& c : cases) {
        std::string text;
        const bool found = selectPtxImage(*c.images, c.capability, c.options, text);
        EXPECT_EQ(found, c.expected != nullptr) << c.capability;
        if (c.expected)
            EXPECT_EQ(text, c.expected);
        else
            expectError(801000, module::kGpuPasses, 202);
    }
}

// Follows a first build from start to end: link, module load, lookup of both kernels by entry name
// plus suffix, and storing of the linked binary in the cache file.
TEST_F(CudaProgramTest, BuildLinksLoadsAndFindsBothKernelsThenStoresTheBinary) {
    CudaProgram program(cache_.get());
    const KernelSource source = kernel("TstA", "probe", ptxText(75, "probe", {24, 8}));
    const FreshTrace trace;
    ASSERT_TRUE(program.build(*device_, source, 0));
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_TRUE(program.kernel8() && program.kernel16());
    EXPECT_NE(program.kernel8(), program.kernel16());
    const auto names = callsOf("cuModuleGetFunction");
    ASSERT_EQ(names.size(), 2u);
    EXPECT_STREQ(names[0].text, "probeK08");
    EXPECT_STREQ(names[1].text, "probeK16");
    // The link scope comes first and has no cache field; the load scope then says MC=n because the
    // binary was just linked, not read from the cache.
    EXPECT_EQ(scopes(trace, {"SCCC", "SCLM"}), (std::vector<std::string>{"SCCC", "SCLM MC=n"}));
    // The link state must be destroyed once the binary has been taken from it.
    EXPECT_EQ(live().linkStates, 0u);
    EXPECT_TRUE(cache_->filePath(cudaProgramCacheKey(0, "TstA")).existsAsFile());

    // A second program of the code on the context shares the module.
    CudaProgram second(cache_.get());
    ASSERT_TRUE(second.build(*device_, source, 0));
    // The counts run from the start of the test, so 1 means that the second build added no link
    // and no load.
    EXPECT_EQ(callsOf("cuLinkCreate_v2").size(), 1u);
    EXPECT_EQ(callsOf("cuModuleLoadDataEx").size(), 1u);
    EXPECT_EQ(second.kernel8(), program.kernel8());
}

// The cached file is tried first, and its refusal must not fail the build: the code is linked from
// PTX and loaded again, and the new binary replaces the bad file under the same key.
TEST_F(CudaProgramTest, ARefusedCachedBinaryIsRelinkedInAClearContextAndStoredAgain) {
    const KernelSource source = kernel("TstB", "probe", ptxText(75, "probe", {8}));
    const std::uint64_t key = cudaProgramCacheKey(0, "TstB");
    // A file that the cache takes and the driver refuses.
    const std::vector<std::uint8_t> foreign(64, 'x');
    ASSERT_TRUE(cache_->storeBinary(key, foreign));
    CudaProgram program(cache_.get());
    const FreshTrace trace;
    ASSERT_TRUE(program.build(*device_, source, 0));
    // The driver's error from the refused load must be gone, or a successful build would leave an
    // error behind.
    EXPECT_TRUE(currentErrorContext().isClear());
    // One load from the cache, then the link, then one load of the fresh binary.
    EXPECT_EQ(scopes(trace, {"SCLM", "SCCC"}),
              (std::vector<std::string>{"SCLM MC=y", "SCCC", "SCLM MC=n"}));
    ProgramBlob blob;
    ASSERT_TRUE(cache_->load(key, blob));
    EXPECT_NE(blob.data, foreign);
}

// Modules belong to a context, so the new one has to load its own, but the binary that the first
// build stored spares it the link.
TEST_F(CudaProgramTest, AnotherContextLoadsTheCachedBinaryWithoutLinking) {
    const KernelSource source = kernel("TstC", "probe", ptxText(75, "probe", {8}));
    CudaProgram first(cache_.get());
    ASSERT_TRUE(first.build(*device_, source, 0));
    const auto other = openDevice();
    // Pushed on top of the fixture's guard and destroyed at the end of the test, before TearDown
    // releases the fixture's one.
    CudaContextGuard guard;
    guard.pushDevice(*other);
    // Taken after the first build, which did link, so that the comparison covers the second build
    // alone.
    const std::size_t links = callsOf("cuLinkCreate_v2").size();
    CudaProgram second(cache_.get());
    const FreshTrace trace;
    ASSERT_TRUE(second.build(*other, source, 0));
    EXPECT_EQ(callsOf("cuLinkCreate_v2").size(), links);
    EXPECT_EQ(scopes(trace, {"SCLM", "SCCC"}), (std::vector<std::string>{"SCLM MC=y"}));
    // The latest load must have run in the other device's context, not in the one that the fixture
    // made current.
    EXPECT_EQ(callsOf("cuModuleLoadDataEx").back().context, bits(other->computeContext));
}

// Fails each of the three link calls in turn and expects the error to carry the line of that call.
// The cases share one code, so a slot left filled by a failed build would spoil the next.
TEST_F(CudaProgramTest, LinkFailuresReportTheirCallAndLeaveTheSlotEmpty) {
    struct Case {
        const char* entry;
        std::uint32_t line;
    };
    const Case cases[] = {
        {"cuLinkCreate_v2", 249}, {"cuLinkAddData_v2", 250}, {"cuLinkComplete", 251}};
    for (const Case& c : cases) {
        // The failure is used up by one call: the next case gets past this entry to reach its own,
        // and the last build succeeds without a reset.
        cudaStandinFail(c.entry, CUDA_ERROR_INVALID_PTX, 1, std::string(5000, 'e').c_str(), 5000);
        CudaProgram program(cache_.get());
        EXPECT_FALSE(
            program.build(*device_, kernel("TstD", "probe", ptxText(75, "probe", {8})), 0));
        expectError(CUDA_ERROR_INVALID_PTX, module::kCudaDriver, c.line);
        // Also holds when the failure comes after the link state was created, so the error path
        // has to destroy it.
        EXPECT_EQ(live().linkStates, 0u) << c.entry;
        EXPECT_EQ(cudaModuleSlot(device_->computeContext, "TstD").module, nullptr);
    }
    // The next build of the code tries again.
    CudaProgram program(cache_.get());
    EXPECT_TRUE(program.build(*device_, kernel("TstD", "probe", ptxText(75, "probe", {8})), 0));
}

// The fixture labels its PTX with capability 50 whatever target the text names. The sm_86 text is
// therefore chosen for the device, and the driver refuses it when the data is added to the link.
TEST_F(CudaProgramTest, PtxAboveTheDeviceOrWithoutTheKernelFailsTheBuild) {
    CudaProgram program(cache_.get());
    EXPECT_FALSE(program.build(*device_, kernel("TstE", "probe", ptxText(86, "probe", {8})), 0));
    expectError(CUDA_ERROR_INVALID_PTX, module::kCudaDriver, 250);

    // This PTX links, but it holds probeK08 and probeK16 while the build looks for the entry
    // "other". The failure comes at the kernel lookup, and both kernels must stay null.
    EXPECT_FALSE(program.build(*device_, kernel("TstF", "other", ptxText(75, "probe", {8})), 0));
    expectError(CUDA_ERROR_NOT_FOUND, module::kCudaDriver, 310);
    EXPECT_EQ(program.kernel8(), nullptr);
    EXPECT_EQ(program.kernel16(), nullptr);

    // A device that is not a CUDA device builds nothing and says nothing.
    GpuDevice placeholder(kFrameworkNone);
    CudaShaderProgram shader(cache_.get());
    EXPECT_FALSE(shader.build(placeholder, kernel("TstG", "probe", ptxText(75, "probe", {8})), 0));
    EXPECT_TRUE(currentErrorContext().isClear());
}

// With ME_PTX_BUILT the real PTX is linked and its kernels are compared with what the launch code
// passes. Without it the image has no text, so the build ends with the image choice's error before
// any link call.
TEST_F(CudaProgramTest, TheTestProgramOfThePtxBuildLinksBothFormsOfEachKernel) {
    const std::vector<PtxImage> images = {{50, test_program::kTestProgramPtx}};
    const KernelSource source{"TstP", StoredMessage{}, "copyTexture", 0, images};
    CudaProgram program(cache_.get());
#ifdef ME_PTX_BUILT
    ASSERT_TRUE(program.build(*device_, source, 0));
    std::vector<std::string> names;
    std::vector<std::size_t> copyParameters;
    CudaStandinKernel k{};
    for (std::size_t i = 0; cudaStandinKernelAt(i, &k) == 0; ++i) {
        names.emplace_back(k.name);
        EXPECT_EQ(k.target, 75) << k.name;
        if (names.back() == "copyTextureK08")
            for (int p = 0; p < k.parameterCount; ++p)
                copyParameters.push_back(cudaStandinKernelParameterSize(i, p));
    }
    // Sorted so that the check does not depend on the order in which the kernels are listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"copyTextureK08", "copyTextureK16",
                                               "writePatternK08", "writePatternK16"}));
    // Two textures, two buffers, the parameter block and the constant block: the kernels'
    // texture argument is the one the launch fills.
    EXPECT_EQ(copyParameters, (std::vector<std::size_t>{sizeof(CudaTextureArg),
                                                        sizeof(CudaTextureArg), 8, 8, 8, 8}));
#else
    EXPECT_FALSE(program.build(*device_, source, 0));
    expectError(801000, module::kGpuPasses, 202);
    EXPECT_TRUE(callsOf("cuLinkCreate_v2").empty());
#endif
}

// A program over the launch kernel with the textures, buffers and blocks of one launch.
class CudaLaunchTest : public CudaProgramTest {
protected:
    // The base goes first because the build and the allocations need its open device. A failed
    // ASSERT here keeps the test body from running, while TearDown still runs.
    void SetUp() override {
        CudaProgramTest::SetUp();
        ASSERT_TRUE(program_.build(
            *device_, kernel("TstL", "probe", ptxText(75, "probe", kLaunchParameters)), 0));
        ASSERT_TRUE(allocate(parameters_, 4096));
        ASSERT_TRUE(allocate(constants_, 8192));
        ASSERT_TRUE(allocate(buffer_, 256));
        auto texture = std::make_shared<CudaDeviceTexture>();
        // The 64 by 32 size comes back as the width and height in the texture arguments.
        texture->setLayout(device_.get(), 0, "in", {0, 0, 64, 32}, 0, 0, 0);
        ASSERT_TRUE(texture->create(*device_));
        texture_ = TextureHandle("in", texture);
    }
    // Device memory is given back before the base class closes the device that it came from.
    void TearDown() override {
        texture_.releaseTexture();
        parameters_.release();
        constants_.release();
        buffer_.release();
        CudaProgramTest::TearDown();
    }
    bool allocate(OwnedMemoryRef& out, std::uint64_t size) {
        return allocateDeviceMemory(device_.get(), size, out, AllocOptions().forDevice());
    }
    // Binds one real texture and one empty one, and one real buffer and one null. The arguments
    // test expects the empty texture to arrive as the first binding, which is passed a second time
    // on its own, and the null buffer as address 0. The block is 28 bytes, with 1 to 7 at the
    // front and zeros after them.
    void launch(std::int32_t pixelType, const OutputRegion& region, OwnedMemoryRef& constants) {
        const TextureBinding bindings[] = {{TextureBinding::kRead, &texture_, false},
                                           {TextureBinding::kWritten, &empty_, true}};
        const BufferBinding buffers[] = {{&buffer_, false}, {nullptr, true}};
        const std::uint8_t block[28] = {1, 2, 3, 4, 5, 6, 7};
        program_.launch(*device_, pixelType, region, parameters_, block, sizeof block, constants,
                        bindings, bindings[0], buffers);
    }

    CudaShaderProgram program_{cache_.get()};
    OwnedMemoryRef parameters_, constants_, buffer_;
    TextureHandle texture_, empty_;
};

// Pixel type 0 selects the K16 kernel, and the 1920 by 1080 region in 16 by 16 blocks gives a grid
// of 120 by 68.
TEST_F(CudaLaunchTest, ArgumentsAreTexturesBuffersAndBothBlocksOnTheDevicesStream) {
    launch(0, {0, 0, 1920, 1080}, constants_);
    EXPECT_TRUE(currentErrorContext().isClear());
    ASSERT_EQ(cudaStandinLaunchCount(), 1u);
    const CudaStandinLaunch l = launchAt(0);
    EXPECT_STREQ(l.kernel, "probeK16");
    EXPECT_EQ(l.grid[0], 120u);
    EXPECT_EQ(l.grid[1], 68u);
    EXPECT_EQ(l.grid[2], 1u);
    EXPECT_EQ(l.block[0], 16u);
    EXPECT_EQ(l.block[1], 16u);
    EXPECT_EQ(l.block[2], 1u);
    EXPECT_EQ(l.sharedBytes, 0u);
    EXPECT_EQ(l.stream, bits(device_->stream));
    EXPECT_EQ(l.context, bits(device_->computeContext));

    const CudaDeviceTexture& texture = *asCudaTexture(texture_);
    const CudaTextureArg expected{bits(texture.block().address()), texture.objects().object(),
                                  texture.pitchPixels};
    // Index 1 is the empty texture, so equal values at both indices show that the first binding
    // took its place.
    for (const int argument : {0, 1}) {
        const auto arg = argumentOf<CudaTextureArg>(0, argument);
        EXPECT_EQ(arg.address, expected.address) << argument;
        EXPECT_EQ(arg.object, expected.object) << argument;
        EXPECT_EQ(arg.pitchPixels, expected.pitchPixels) << argument;
        EXPECT_EQ(arg.width, 64) << argument;
        EXPECT_EQ(arg.height, 32) << argument;
    }
    EXPECT_EQ(argumentOf<std::uint64_t>(0, 2), bits(buffer_.address()));
    EXPECT_EQ(argumentOf<std::uint64_t>(0, 3), 0u);
    EXPECT_EQ(argumentOf<std::uint64_t>(0, 4), bits(parameters_.address()));
    EXPECT_EQ(argumentOf<std::uint64_t>(0, 5), bits(constants_.address()));

    // The parameter block was on the device before the launch, which then waited for it.
    std::uint8_t uploaded[7] = {};
    ASSERT_EQ(cudaStandinReadMemory(bits(parameters_.address()), uploaded, sizeof uploaded), 0);
    // The last nonzero byte of the block, so the upload reached at least that far.
    EXPECT_EQ(uploaded[6], 7);
    // Argument 4 of cudaMemcpyAsync is the stream: the upload is queued on the same stream as the
    // kernel, which keeps the two in order.
    EXPECT_EQ(callsOf("cudaMemcpyAsync").back().arguments[4], bits(device_->stream));
    EXPECT_EQ(callsOf("cudaDeviceSynchronize").size(), 1u);
}

// Pixel type 1 picks K08 and type 2 picks K16. The grid rounds up: 100 / 16 gives 7 and 50 / 16
// gives 4.
TEST_F(CudaLaunchTest, HalfPixelsRunTheEightByteKernelAndAnEmptyConstantBufferIsLeftOut) {
    OwnedMemoryRef none;
    launch(1, {0, 0, 100, 50}, none);
    launch(2, {0, 0, 100, 50}, none);
    EXPECT_TRUE(currentErrorContext().isClear());
    ASSERT_EQ(cudaStandinLaunchCount(), 2u);
    EXPECT_STREQ(launchAt(0).kernel, "probeK08");
    EXPECT_STREQ(launchAt(1).kernel, "probeK16");
    EXPECT_EQ(launchAt(0).grid[0], 7u);
    EXPECT_EQ(launchAt(0).grid[1], 4u);
    // The kernel declares the constant block: it reads null rather than past the arguments.
    EXPECT_EQ(argumentOf<std::uint64_t>(0, 4), bits(parameters_.address()));
    EXPECT_EQ(argumentOf<std::uint64_t>(0, 5), 0u);
}

// A width of 0 makes a grid of 0, which the driver refuses, so the call is made but no launch is
// recorded. With an error already pending, the second launch skips the upload and the kernel call
// but still waits for the device.
TEST_F(CudaLaunchTest, AnEmptyRegionIsRefusedAndAPendingErrorStillWaitsForTheDevice) {
    launch(0, {0, 0, 0, 50}, constants_);
    expectError(CUDA_ERROR_INVALID_VALUE, module::kCudaDriver, 135);
    EXPECT_EQ(cudaStandinLaunchCount(), 0u);

    {
        TraceScope scope("test");
        currentErrorContext().report(ErrorCode{7}, kNoDetail, module::kGpuPasses, SourceLine{1},
                                     scope);
    }
    // Counted after the refused launch, so that the differences below belong to the second launch
    // alone.
    const std::size_t uploads = callsOf("cudaMemcpyAsync").size();
    const std::size_t syncs = callsOf("cudaDeviceSynchronize").size();
    launch(0, {0, 0, 64, 64}, constants_);
    // This one call is the refused launch; the second launch adds none.
    EXPECT_EQ(callsOf("cuLaunchKernel").size(), 1u);
    EXPECT_EQ(callsOf("cudaMemcpyAsync").size(), uploads);
    EXPECT_EQ(callsOf("cudaDeviceSynchronize").size(), syncs + 1);
    EXPECT_EQ(callsOf("cudaGetLastError").size(), 2u);
    // The error reported before the launch is still on top, so the launch neither cleared nor
    // replaced it.
    expectError(7, module::kGpuPasses, 1);
}

} // namespace
} // namespace me::cuda::test
