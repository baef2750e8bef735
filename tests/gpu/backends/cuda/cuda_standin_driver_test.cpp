#include "cuda_standin_fixture.h"

#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace me::cuda::test {
namespace {

// PTX as nvcc writes it: two kernels, one with a 24-byte, an 8-byte and a pointer parameter.
constexpr char kPtx[] = R"(//
// Generated for a test
//
.version 8.0
.target sm_75
.address_size 64

	// .globl	blurK08
.visible .entry blurK08(
	.param .align 8 .b8 blurK08_param_0[24],
	.param .u64 blurK08_param_1,
	.param .u64 .ptr .global .align 1 blurK08_param_2
)
{
	ret;
}
.visible .entry blurK16()
{
	ret;
}
)";

using CudaStandinDriver = CudaStandinTest;

TEST_F(CudaStandinDriver, EachThreadHasItsOwnContextStack) {
    CUcontext first = makeContext();
    CUcontext second = makeContext();
    EXPECT_EQ(cudaStandinCurrentContext(), bits(second)) << "a new context is made current";
    EXPECT_EQ(cudaStandinContextDepth(), 2u);

    // A new thread starts with an empty stack although the main thread holds two contexts, and its
    // pushes must not change that depth of 2.
    std::thread([&] {
        EXPECT_EQ(cudaStandinCurrentContext(), 0u);
        EXPECT_EQ(drv().cuCtxPushCurrent(first), CUDA_SUCCESS);
        EXPECT_EQ(cudaStandinCurrentContext(), bits(first));
        CUcontext popped = nullptr;
        EXPECT_EQ(drv().cuCtxPopCurrent(&popped), CUDA_SUCCESS);
        EXPECT_EQ(popped, first);
        // The single pushed context is already popped, so a pop from an empty stack is an error.
        EXPECT_EQ(drv().cuCtxPopCurrent(&popped), CUDA_ERROR_INVALID_CONTEXT);
    }).join();
    EXPECT_EQ(cudaStandinContextDepth(), 2u);

    EXPECT_EQ(drv().cuCtxDestroy(second), CUDA_SUCCESS);
    EXPECT_EQ(cudaStandinCurrentContext(), bits(first)) << "a destroyed context is popped";
    EXPECT_EQ(drv().cuCtxPushCurrent(second), CUDA_ERROR_INVALID_CONTEXT);
    CUcontext bad = nullptr;
    EXPECT_EQ(drv().cuCtxCreate(&bad, 0, 3), CUDA_ERROR_INVALID_DEVICE);
}

TEST_F(CudaStandinDriver, StreamsBelongToTheCurrentContext) {
    CUstream stream = nullptr;
    // No context has been made yet, so there is nothing for the stream to belong to.
    EXPECT_EQ(drv().cuStreamCreate(&stream, 0), CUDA_ERROR_INVALID_CONTEXT);
    CUcontext context = makeContext();
    ASSERT_EQ(drv().cuStreamCreate(&stream, 0), CUDA_SUCCESS);
    void* device = deviceAlloc(16);
    const char bytes[16] = "stream copy";
    EXPECT_EQ(rt().cudaMemcpyAsync(device, bytes, 16, cudaMemcpyDefault, stream), cudaSuccess);
    // The new context goes on top of the stack, so the stream's own context is no longer the
    // current one.
    makeContext();
    EXPECT_EQ(rt().cudaMemcpyAsync(device, bytes, 16, cudaMemcpyDefault, stream),
              cudaErrorInvalidResourceHandle)
        << "the stream's context is not current";
    // Destroying works even while another context is current; the second attempt fails because the
    // handle is dead.
    EXPECT_EQ(drv().cuStreamDestroy(stream), CUDA_SUCCESS);
    EXPECT_EQ(drv().cuStreamDestroy(stream), CUDA_ERROR_INVALID_HANDLE);
    // Popping the second context makes the first current again, so the next stream belongs to the
    // context destroyed below.
    ASSERT_EQ(drv().cuCtxPopCurrent(nullptr), CUDA_SUCCESS);
    ASSERT_EQ(drv().cuStreamCreate(&stream, 0), CUDA_SUCCESS);
    EXPECT_EQ(drv().cuCtxDestroy(context), CUDA_SUCCESS);
    EXPECT_EQ(live().streams, 0u) << "a context takes its streams along";
}

// Fixture for tests that need a current context and the steps from PTX to a module. Both helpers
// return the driver's result instead of asserting, so tests can also expect failures from them.
class CudaStandinPrograms : public CudaStandinTest {
protected:
    void SetUp() override {
        CudaStandinTest::SetUp();
        context = makeContext();
    }

    // Links PTX into a copy of the binary; the result of the failing step or of the last one.
    CUresult link(const std::string& ptx, std::vector<unsigned char>& binary, JitOptionSet& jit) {
        // Stays null if the link cannot be created, which tells the cleanup below that there is
        // nothing to destroy.
        CUlinkState state = nullptr;
        CUresult result = drv().cuLinkCreate(3, jit.options, jit.values, &state);
        if (result == CUDA_SUCCESS)
            result = drv().cuLinkAddData(state, CU_JIT_INPUT_PTX, const_cast<char*>(ptx.data()),
                                         ptx.size(), nullptr, 0, nullptr, nullptr);
        void* image = nullptr;
        std::size_t size = 0;
        if (result == CUDA_SUCCESS)
            result = drv().cuLinkComplete(state, &image, &size);
        // The image belongs to the link state, so it is copied before the state is destroyed.
        if (result == CUDA_SUCCESS)
            binary.assign(static_cast<unsigned char*>(image),
                          static_cast<unsigned char*>(image) + size);
        // Runs after a failed step too, so a refused link leaves no state behind.
        if (state)
            drv().cuLinkDestroy(state);
        return result;
    }

    // Skips the first option, which holds the link's wall time, and passes the two for the log. No
    // size is passed, so the image itself must tell the loader where it ends.
    CUresult loadModule(const void* image, CUmodule& module, JitOptionSet& jit) {
        return drv().cuModuleLoadDataEx(&module, image, 2, jit.options + 1, jit.values + 1);
    }

    // Current on the test's thread once SetUp is done; modules and streams made by a test belong
    // to it unless the test makes another context current.
    CUcontext context = nullptr;
};

TEST_F(CudaStandinPrograms, LinkLoadAndLaunchRecordKernelsAndArguments) {
    JitOptionSet jit;
    std::vector<unsigned char> binary;
    ASSERT_EQ(link(kPtx, binary, jit), CUDA_SUCCESS) << jit.logText();
    float wallTime = 0;
    // The driver stores a float in the bytes of the pointer-sized slot itself, so the bytes are
    // copied out and the slot is not followed as a pointer.
    std::memcpy(&wallTime, &jit.values[0], sizeof wallTime);
    EXPECT_GT(wallTime, 0.0f) << "the link time is written into the option's slot";

    CUmodule module = nullptr;
    JitOptionSet loadJit;
    ASSERT_EQ(loadModule(binary.data(), module, loadJit), CUDA_SUCCESS) << loadJit.logText();
    ASSERT_EQ(cudaStandinKernelCount(), 2u);
    CudaStandinKernel kernel{};
    ASSERT_EQ(cudaStandinKernelAt(0, &kernel), 0);
    EXPECT_STREQ(kernel.name, "blurK08");
    EXPECT_EQ(kernel.parameterCount, 3);
    // Taken from the PTX line ".target sm_75".
    EXPECT_EQ(kernel.target, 75);
    EXPECT_EQ(kernel.context, bits(context));
    // Parameter 0 is declared as a 24-byte array; parameter 2 is a 64-bit pointer and so takes 8
    // bytes.
    EXPECT_EQ(cudaStandinKernelParameterSize(0, 0), 24u);
    EXPECT_EQ(cudaStandinKernelParameterSize(0, 2), 8u);

    CUfunction function = nullptr, again = nullptr, missing = nullptr;
    ASSERT_EQ(drv().cuModuleGetFunction(&function, module, "blurK08"), CUDA_SUCCESS);
    ASSERT_EQ(drv().cuModuleGetFunction(&again, module, "blurK08"), CUDA_SUCCESS);
    // Looking up the same name twice gives the same handle.
    EXPECT_EQ(function, again);
    EXPECT_EQ(drv().cuModuleGetFunction(&missing, module, "blurK32"), CUDA_ERROR_NOT_FOUND);

    CUstream stream = nullptr;
    ASSERT_EQ(drv().cuStreamCreate(&stream, 0), CUDA_SUCCESS);
    // Three 8-byte words fill the 24 bytes of parameter 0.
    std::uint64_t texture[3] = {0x1000, 77, 480};
    std::uint64_t buffer = 0x2000;
    void* parameters = deviceAlloc(64);
    // Each entry is the address of an argument's value. The array decays to the address of its
    // first word, while the device pointer needs its own address taken, since the pointer is the
    // value to pass.
    void* arguments[] = {texture, &buffer, &parameters};
    // The grid is 120 x 68 x 1 blocks of 16 x 16 x 1 threads, with no extra shared memory.
    ASSERT_EQ(drv().cuLaunchKernel(function, 120, 68, 1, 16, 16, 1, 0, stream, arguments, nullptr),
              CUDA_SUCCESS);
    ASSERT_EQ(cudaStandinLaunchCount(), 1u);
    CudaStandinLaunch launch{};
    ASSERT_EQ(cudaStandinLaunchAt(0, &launch), 0);
    EXPECT_STREQ(launch.kernel, "blurK08");
    EXPECT_EQ(launch.grid[0], 120u);
    EXPECT_EQ(launch.grid[1], 68u);
    EXPECT_EQ(launch.block[0], 16u);
    EXPECT_EQ(launch.stream, bits(stream));
    EXPECT_EQ(launch.context, bits(context));
    ASSERT_EQ(launch.argumentCount, 3);
    std::uint64_t copied[3] = {};
    // Returns the argument's size, and the copied words show that the launch kept the bytes behind
    // the pointer.
    EXPECT_EQ(cudaStandinLaunchArgument(0, 0, copied, sizeof copied), 24u);
    EXPECT_EQ(copied[1], 77u);
    EXPECT_EQ(copied[2], 480u);
    std::uint64_t pointer = 0;
    EXPECT_EQ(cudaStandinLaunchArgument(0, 2, &pointer, sizeof pointer), 8u);
    EXPECT_EQ(pointer, bits(parameters));
}

TEST_F(CudaStandinPrograms, LaunchesNeedAValidGeometryAndTheirContext) {
    JitOptionSet jit;
    std::vector<unsigned char> binary;
    ASSERT_EQ(link(kPtx, binary, jit), CUDA_SUCCESS);
    CUmodule module = nullptr;
    ASSERT_EQ(loadModule(binary.data(), module, jit), CUDA_SUCCESS);
    CUfunction function = nullptr;
    // This kernel takes no parameters, so the launches below can pass null for the arguments.
    ASSERT_EQ(drv().cuModuleGetFunction(&function, module, "blurK16"), CUDA_SUCCESS);
    // A block may hold 1024 threads: 1 x 1024 and 1024 x 1 pass, while 64 x 32 is 2048 and fails
    // though neither side exceeds 1024. A zero in the grid or the block is refused as well.
    const struct {
        unsigned grid[2];
        unsigned block[2];
        CUresult expected;
    } cases[] = {
        {{1, 1}, {1, 1024}, CUDA_SUCCESS},
        {{3, 300}, {1024, 1}, CUDA_SUCCESS},
        {{0, 68}, {16, 16}, CUDA_ERROR_INVALID_VALUE},
        {{1, 1}, {0, 1}, CUDA_ERROR_INVALID_VALUE},
        {{1, 1}, {1025, 1}, CUDA_ERROR_INVALID_VALUE},
        {{1, 1}, {64, 32}, CUDA_ERROR_INVALID_VALUE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(drv().cuLaunchKernel(function, c.grid[0], c.grid[1], 1, c.block[0], c.block[1], 1,
                                       0, nullptr, nullptr, nullptr),
                  c.expected)
            << c.grid[0] << " x " << c.grid[1] << " of " << c.block[0] << " x " << c.block[1];
    // The function's module was loaded in the fixture's context, so making another one current
    // must turn even a 1 x 1 launch away.
    makeContext();
    EXPECT_EQ(drv().cuLaunchKernel(function, 1, 1, 1, 1, 1, 1, 0, nullptr, nullptr, nullptr),
              CUDA_ERROR_INVALID_CONTEXT);
}

TEST_F(CudaStandinPrograms, LinkRefusesWhatIsNotPtxForTheDevice) {
    // Each text breaks one rule, and the log must name it: no version, no target, a target of
    // sm_86 in otherwise good PTX, and a parameter of the unknown type .q64.
    const struct {
        std::string ptx;
        const char* logged;
    } cases[] = {
        {"__global__ void kernel() {}", "no .version"},
        {".version 8.0\n.address_size 64\n", "no .target"},
        {std::string(kPtx).replace(std::string(kPtx).find("sm_75"), 5, "sm_86"), "sm_86"},
        {".version 8.0\n.target sm_50\n.entry k(.param .q64 x)\n{}\n", "malformed parameter"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logged);
        // Fresh for each case, so a log left by the one before cannot satisfy the search.
        JitOptionSet jit;
        std::vector<unsigned char> binary;
        EXPECT_EQ(link(c.ptx, binary, jit), CUDA_ERROR_INVALID_PTX);
        EXPECT_NE(jit.logText().find(c.logged), std::string::npos) << jit.logText();
        // These logs fit the buffer, so the reported length equals the text's length.
        EXPECT_EQ(jit.reportedLength(), jit.logText().size());
    }
    EXPECT_EQ(live().linkStates, 0u);
}

TEST_F(CudaStandinPrograms, ModulesLoadOnlyIntactLinkedBinaries) {
    JitOptionSet jit;
    std::vector<unsigned char> binary;
    ASSERT_EQ(link(kPtx, binary, jit), CUDA_SUCCESS);
    std::vector<unsigned char> damaged = binary;
    // Flipping one bit in the last byte keeps the size and the start intact, so only a check that
    // covers the end can notice it.
    damaged.back() ^= 1;
    // Plain PTX is refused here as well: it has to go through the link first.
    const std::string ptx = kPtx;
    for (const void* image :
         {static_cast<const void*>(damaged.data()), static_cast<const void*>(ptx.c_str())}) {
        JitOptionSet loadJit;
        CUmodule module = nullptr;
        EXPECT_EQ(loadModule(image, module, loadJit), CUDA_ERROR_INVALID_IMAGE);
        EXPECT_FALSE(loadJit.logText().empty());
        EXPECT_EQ(loadJit.reportedLength(), loadJit.logText().size());
    }
    EXPECT_EQ(live().modules, 0u);
}

TEST_F(CudaStandinPrograms, DestroyingALinkOverwritesItsBinary) {
    JitOptionSet jit;
    CUlinkState state = nullptr;
    ASSERT_EQ(drv().cuLinkCreate(3, jit.options, jit.values, &state), CUDA_SUCCESS);
    // The size counts the terminating null here, while the link helper leaves it out; both forms
    // are accepted.
    ASSERT_EQ(drv().cuLinkAddData(state, CU_JIT_INPUT_PTX, const_cast<char*>(kPtx), sizeof kPtx,
                                  nullptr, 0, nullptr, nullptr),
              CUDA_SUCCESS);
    void* image = nullptr;
    std::size_t size = 0;
    ASSERT_EQ(drv().cuLinkComplete(state, &image, &size), CUDA_SUCCESS);
    ASSERT_EQ(drv().cuLinkDestroy(state), CUDA_SUCCESS);
    CUmodule module = nullptr;
    EXPECT_EQ(loadModule(image, module, jit), CUDA_ERROR_INVALID_IMAGE)
        << "a binary must be copied before its link is destroyed";
    EXPECT_EQ(drv().cuLinkDestroy(state), CUDA_ERROR_INVALID_HANDLE);
}

#ifdef ME_TEST_NVCC_PTX
// Built only when ME_TEST_NVCC_PTX is defined, as the path of a PTX file. It checks the parser
// against real compiler output and not just the handwritten text above.
TEST_F(CudaStandinPrograms, LinksThePtxThatNvccWrites) {
    std::ifstream in(ME_TEST_NVCC_PTX);
    std::stringstream ptx;
    ptx << in.rdbuf();
    // A file that cannot be opened also yields an empty string, so this stops the test before the
    // link reports a misleading error.
    ASSERT_FALSE(ptx.str().empty());
    JitOptionSet jit;
    std::vector<unsigned char> binary;
    ASSERT_EQ(link(ptx.str(), binary, jit), CUDA_SUCCESS) << jit.logText();
    CUmodule module = nullptr;
    ASSERT_EQ(loadModule(binary.data(), module, jit), CUDA_SUCCESS);
    ASSERT_EQ(cudaStandinKernelCount(), 2u);
    CudaStandinKernel kernel{};
    ASSERT_EQ(cudaStandinKernelAt(0, &kernel), 0);
    EXPECT_STREQ(kernel.name, "probeK08");
    EXPECT_EQ(kernel.target, 75);
    ASSERT_EQ(kernel.parameterCount, 4);
    // Parameter sizes in declaration order: one of 24 bytes, then three of 8.
    const std::size_t sizes[] = {24, 8, 8, 8};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(cudaStandinKernelParameterSize(0, i), sizes[i]) << i;
    ASSERT_EQ(cudaStandinKernelAt(1, &kernel), 0);
    EXPECT_STREQ(kernel.name, "probeK16");
    EXPECT_EQ(kernel.parameterCount, 2);
}
#endif

} // namespace
} // namespace me::cuda::test
