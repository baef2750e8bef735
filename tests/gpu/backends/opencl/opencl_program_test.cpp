/*
 * Takes OpenCL programs from source or cached binary to a launched kernel and checks the pixels,
 * the argument calls, the reported errors and the cache files. The fixture gives its tests one
 * process-wide program cache in a temporary folder, the shared PoCL device and a parameter buffer;
 * a test builds a program, launches it on textures and reads the result back through a staging
 * buffer. Programs are shared within a context, so tests that must reach the cache open a second
 * device on the same record. The last tests run the probe in separate processes, where chosen
 * OpenCL calls can be made to fail.
 */
#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/devices/gpu_buffer_handle.h"
#include "gpu/backends/devices/memory_ref.h"
#include "gpu/backends/devices/texture_desc.h"
#include "gpu/backends/opencl/opencl_program.h"
#include "gpu/backends/opencl/opencl_texture.h"
#include "pocl_fixture.h"
#include "probe_run.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"
#include "test_program.h"
#include "test_support.h"

#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace me {
namespace {

TEST(LaunchGeometry, FollowsTheShapeAndNeverMakesEmptyGroups) {
    struct Case {
        std::int32_t shape;
        std::uint64_t multiple, groupSize;
        OutputRegion region;
        LaunchGeometry expected;
    };
    // For shape 0 the local width is the multiple and the local height is what remains of the
    // group: 256 / 32 = 8. The global size is rounded up to whole groups, so 100 x 50 becomes 128
    // x 56. Shapes 1 and 2 run along one axis only, with 1080 rounded up to 17 * 64 = 1088 and
    // 1000 to 16 * 64 = 1024. Shape 3 gives zeros throughout.
    const Case cases[] = {
        {0, 32, 256, {0, 0, 1920, 1080}, {{1920, 1080}, {32, 8}}},
        {0, 32, 256, {0, 0, 100, 50}, {{128, 56}, {32, 8}}},
        {0, 32, 16, {0, 0, 100, 50}, {{112, 50}, {16, 1}}}, // group smaller than the multiple
        {0, 0, 0, {0, 0, 5, 3}, {{5, 3}, {1, 1}}},          // nothing known
        {1, 64, 0, {0, 0, 10, 1080}, {{1, 1088}, {1, 64}}},
        {2, 64, 0, {0, 0, 1000, 10}, {{1024, 1}, {64, 1}}},
        {3, 64, 256, {0, 0, 100, 50}, {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        const LaunchGeometry g = launchGeometry(c.shape, c.multiple, c.groupSize, c.region);
        EXPECT_EQ(g.global, c.expected.global) << c.shape << " " << c.groupSize;
        EXPECT_EQ(g.local, c.expected.local) << c.shape << " " << c.groupSize;
    }
}

// Handed to launch as raw bytes, so the order and size of the fields must match what the kernels
// read: three values of four bytes each.
struct TestParams {
    float alpha;
    std::int32_t width;
    std::int32_t height;
};

constexpr OutputRegion kRegion{0, 0, 100, 50};

// The two kernels of the test program, built once for the process.
struct OpenClLaunch : ::testing::Test {
    // Runs once, before the first test of this fixture. The cache's root is a temporary folder, so
    // the tests neither read nor change the user's own programs.
    static void SetUpTestSuite() {
        root = new test::TempDir; // kept for the process: later suites may read the cache
        cache = new ProgramCache(
            ProgramCache::forOpenCl().setRoot(juce::File(juce::String(root->path().string()))));
    }
    void SetUp() override {
        device = test::poclDevice();
        ASSERT_TRUE(device && device->usable()) << "no usable OpenCL device";
        parameters = device->allocate(4096, 0, kDeviceMemory);
        ASSERT_TRUE(parameters);
        parameterView = MemoryRef(parameters->handle, kDeviceMemory, 4096, *device);
    }
    // GoogleTest calls this even when SetUp stopped at an assertion, so the buffer may not exist
    // yet.
    void TearDown() override {
        if (parameters)
            parameters->release(*parameters);
    }
    // Both entries come from one static descriptor and so carry the same code. That is what lets
    // them share a program and a single cache entry, and only the entry name tells them apart.
    static KernelSource kernel(const char* entry) {
        static const ShaderProgramDescriptor program(0x74736554, test_program::kTestProgramCl, {});
        return KernelSource::of(ShaderDescriptor(program, entry, entry, LaunchShape::kArea, 0));
    }
    // A 100 x 50 float texture with its own storage.
    struct Texture {
        TextureDesc desc;
        OpenClTexture objects;
        MemoryRef block;
    };
    void makeTexture(Texture& texture) const {
        texture.desc.setLayout(device.get(), 0, "t", kRegion, 0, 0, 0);
        ASSERT_TRUE(texture.objects.create(*device, texture.desc, texture.block));
    }
    // The image is read into the staging buffer and from there into host memory. A row is 100
    // pixels of four floats, 1600 bytes, so 50 rows give 20000 floats. The fill of -1 makes values
    // that were never read stand out.
    std::vector<float> readBack(Texture& texture) const {
        const std::uint64_t size = texture.desc.rowBytes * 50;
        const auto staging = device->allocate(size, 0, kHostVisibleMemory);
        std::vector<float> out(size / sizeof(float), -1.0f);
        texture.objects.read(*device, texture.desc, texture.block,
                             MemoryRef(staging->handle, kHostVisibleMemory, size, *device),
                             texture.desc.rowBytes, MemoryRef::host(out.data(), size));
        staging->release(*staging);
        return out;
    }
    void runPattern(OpenClProgram& program, Texture& out, const MemoryRef& values) {
        const TestParams params{0.25f, kRegion.width, kRegion.height};
        // An image, its sampler and whether it is read: the pattern kernel only writes, so it
        // needs no sampler.
        const OpenClTextureArg textures[] = {{out.objects.image(), nullptr, false}};
        const MemoryRef* buffers[] = {&values};
        program.launch(*device, kRegion, parameterView, &params, sizeof params, textures, buffers);
    }

    // What the cache keys this device's programs by.
    OpenClDeviceFacts deviceFacts() const {
        OpenClDeviceFacts facts;
        facts.name = device->record()->info.deviceName;
        facts.driverVersion = device->record()->info.driverVersion;
        std::uint32_t vendor = 0;
        EXPECT_EQ(openClApi().clGetDeviceInfo(device->record()->info.device, CL_DEVICE_VENDOR_ID,
                                              sizeof vendor, &vendor, nullptr),
                  CL_SUCCESS);
        facts.vendorId = vendor;
        return facts;
    }

    static test::TempDir* root;
    static ProgramCache* cache;
    std::shared_ptr<OpenClDevice> device;
    std::unique_ptr<GpuBufferHandle> parameters;
    MemoryRef parameterView;
};

test::TempDir* OpenClLaunch::root = nullptr;
ProgramCache* OpenClLaunch::cache = nullptr;

TEST_F(OpenClLaunch, KernelsOfOneCodeShareTheProgramAndRunOnTheirOwn) {
    OpenClProgram pattern(cache);
    OpenClProgram copy(cache);
    ASSERT_TRUE(pattern.build(*device, kernel("writePattern"), 0));
    ASSERT_TRUE(copy.build(*device, kernel("copyTexture"), 0));
    // The program object is shared, but each OpenClProgram has a kernel of its own, so the
    // arguments set on one do not disturb the other.
    EXPECT_EQ(pattern.program(), copy.program());
    EXPECT_NE(pattern.kernel(), copy.kernel());

    Texture first, second;
    makeTexture(first);
    makeTexture(second);
    // One 32-bit integer for each of the 5000 pixels, behind 64 bytes that the view skips, so that
    // the launch has to honour a buffer offset.
    const auto values = device->allocate(64 + 4 * 5000, 0, kHostVisibleMemory);
    MemoryRef valuesView(values->handle, kHostVisibleMemory, 64 + 4 * 5000, *device);
    valuesView.advance(64);
    runPattern(pattern, first, valuesView);
    // Released before the copy is launched, to show that the program they share outlives one of
    // its users.
    pattern.release();
    EXPECT_FALSE(pattern.kernel());

    // Alpha is 0 here but was 0.25 for the pattern. Finding 0.25 in the second texture shows that
    // it was copied from the first one.
    const TestParams params{0, kRegion.width, kRegion.height};
    const OpenClTextureArg textures[] = {{first.objects.image(), first.objects.sampler(), true},
                                         {second.objects.image(), nullptr, false}};
    // Null entries stand for buffers that are left unbound, and the launch must accept them
    // without an error.
    const MemoryRef* unbound[] = {nullptr, nullptr};
    copy.launch(*device, kRegion, parameterView, &params, sizeof params, textures, unbound);
    ASSERT_TRUE(currentErrorContext().isClear());

    const std::vector<float> pixels = readBack(second);
    for (int y : {0, 1, 49})
        for (int x : {0, 1, 99}) {
            // Four floats a pixel, row by row. The corner x = 99, y = 49 starts at 4 * (99 + 4900)
            // = 19996, the last pixel, and its third value is 99 + 49000 = 49099, which a float
            // holds exactly.
            const float* p = &pixels[std::size_t(4 * (x + 100 * y))];
            EXPECT_EQ(p[0], float(x));
            EXPECT_EQ(p[1], float(y));
            EXPECT_EQ(p[2], float(x + 1000 * y));
            EXPECT_EQ(p[3], 0.25f);
        }
    std::vector<std::int32_t> ints(5000);
    device->copy(MemoryRef::host(ints.data(), 4 * 5000), valuesView, 4 * 5000, false);
    EXPECT_EQ(ints[0], 0);
    EXPECT_EQ(ints[99], 99);
    // The kernel stores x - y, so x = 3, y = 49 gives -46. The read goes through the same advanced
    // view, past the 64 skipped bytes.
    EXPECT_EQ(ints[100 * 49 + 3], 3 - 49);
    copy.release();
    values->release(*values);
    first.objects.release(first.block);
    second.objects.release(second.block);
}

TEST_F(OpenClLaunch, PendingErrorSetsNothingAndEnqueuesNothing) {
    OpenClProgram pattern(cache);
    ASSERT_TRUE(pattern.build(*device, kernel("writePattern"), 0));
    Texture out;
    makeTexture(out);
    const std::vector<float> before(4 * 100 * 50, -3.0f);
    // Fills the texture with -3, which the pattern never writes, so even a partial launch would be
    // visible.
    ASSERT_EQ(test::writeImage(device->queue(), out.objects.image(), 100, 50, 1600, before.data()),
              CL_SUCCESS);
    {
        // Limits the made-up error to this block. The read-back below needs the device to work
        // again.
        const ErrorScope errors(PendingError::kDrop);
        TraceScope scope("test");
        currentErrorContext().report(ErrorCode{7}, kNoDetail, module::kOpenCl, SourceLine{1},
                                     scope);
        runPattern(pattern, out, MemoryRef());
        // The first error is still on top with its own code and line: the refused launch added
        // none of its own.
        EXPECT_EQ(currentErrorContext().top().code, 7u);
        EXPECT_EQ(currentErrorContext().top().line, 1u);
    }
    EXPECT_EQ(readBack(out), before);
    pattern.release();
    out.objects.release(out.block);
}

// A second context misses the program table and so reads the cache.
TEST_F(OpenClLaunch, GarbageInTheCacheIsRefusedAndReplaced) {
    // Puts the program into the process's table for the fixture's context, which the build on
    // another context must then not find.
    OpenClProgram first(cache);
    ASSERT_TRUE(first.build(*device, kernel("writePattern"), 0));
    first.release();
    const std::vector<std::uint8_t> garbage(256, 0x5A);
    const OpenClDeviceFacts facts = deviceFacts();
    // Stored under the key that the next build will look up, so the garbage is what that build
    // gets from the cache.
    ASSERT_TRUE(cache->storeOpenCl(facts, kernel("copyTexture").code, garbage));

    OpenClDevice other;
    ASSERT_TRUE(other.open(device->record()).ok());
    OpenClProgram second(cache);
    // The build still succeeds, because a binary that OpenCL refuses leads back to the source, and
    // no error is left behind.
    EXPECT_TRUE(second.build(other, kernel("copyTexture"), 0));
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_NE(second.program(), first.program());
    ProgramBlob blob;
    ASSERT_TRUE(cache->loadOpenCl(facts, kernel("copyTexture").code, blob));
    // The rebuilt program's binary has taken the place of the garbage under the same key.
    EXPECT_NE(blob.data, garbage);

    // A third context builds from that binary.
    OpenClDevice third;
    ASSERT_TRUE(third.open(device->record()).ok());
    OpenClProgram fromCache(cache);
    EXPECT_TRUE(fromCache.build(third, kernel("copyTexture"), 0));
    // The programs are released before the devices whose contexts they were built in are closed.
    second.release();
    fromCache.release();
    other.close();
    third.close();
}

// A binary that an older build of the program's source stored, without a kernel the source
// has now: the kernel is built from source, unreported, and the binary replaced.
TEST_F(OpenClLaunch, ACachedBinaryWithoutTheKernelIsReplacedFromSource) {
    OpenClApi& cl = openClApi();
    // Valid OpenCL, but with writePattern only. Its binary therefore loads and builds, and the
    // fault appears only when the copyTexture kernel is asked for, a later step than with garbage.
    const char* older = "__kernel void writePattern(__global int* out) { out[0] = 1; }";
    const cl_device_id id = device->record()->info.device;
    cl_int error = CL_SUCCESS;
    cl_program program =
        cl.clCreateProgramWithSource(device->context(), 1, &older, nullptr, &error);
    ASSERT_EQ(error, CL_SUCCESS);
    ASSERT_EQ(cl.clBuildProgram(program, 1, &id, "", nullptr, nullptr), CL_SUCCESS);
    std::size_t size = 0;
    // OpenCL returns one size for each device of the program. It was built for one, so a single
    // size_t is enough.
    ASSERT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARY_SIZES, sizeof size, &size, nullptr),
              CL_SUCCESS);
    std::vector<std::uint8_t> stale(size);
    unsigned char* bytes = stale.data();
    // This query takes an array of pointers, one for each device, and writes the binary to where
    // they point. Hence the address of bytes and the size of a pointer, not of the binary.
    ASSERT_EQ(cl.clGetProgramInfo(program, CL_PROGRAM_BINARIES, sizeof bytes, &bytes, nullptr),
              CL_SUCCESS);
    const OpenClDeviceFacts facts = deviceFacts();
    // Filed under the code of the present source, not of the older one, since otherwise the build
    // would simply miss it.
    ASSERT_TRUE(cache->storeOpenCl(facts, kernel("copyTexture").code, stale));

    // Another context misses the process's program table and reads the cache.
    OpenClDevice other;
    ASSERT_TRUE(other.open(device->record()).ok());
    OpenClProgram copy(cache);
    EXPECT_TRUE(copy.build(other, kernel("copyTexture"), 0));
    EXPECT_TRUE(copy.kernel());
    EXPECT_TRUE(currentErrorContext().isClear());
    ProgramBlob blob;
    ASSERT_TRUE(cache->loadOpenCl(facts, kernel("copyTexture").code, blob));
    EXPECT_NE(blob.data, stale);
    copy.release();
    other.close();
}

// Through the forwarding loader, in a process of its own.
TEST(OpenClLaunchCalls, BindArgumentsInOrderAndReportFailuresByLine) {
    // The leak check's thread tracer crashes over PoCL's compiler threads at exit; the test
    // process itself is still checked.
    const test::EnvOverride noLeakCheck("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const test::ProbeResult run = test::runProbe(ME_FAKE_OPENCL_FORWARD, {"--launch"});
    ASSERT_EQ(run.facts.count("launch"), 1u) << run.fakeLog;
    EXPECT_EQ(run.facts.at("launch"), "0 0 0");
    std::string arguments;
    std::istringstream log(run.fakeLog);
    for (std::string line; std::getline(log, line);)
        if (line.rfind("clSetKernelArg", 0) == 0)
            arguments += line.substr(15) + ",";
    // Indices 0 to 7 must appear in rising order, with none skipped or set twice.
    EXPECT_EQ(arguments, "0 8,1 8,2 8,3 8,4 8,5 8,6 8,7 8,");

    struct Case {
        const char* failure;
        const char* launch;
    };
    // The expected text holds the error code, the module and the line. The code is printed
    // unsigned, so -6 appears as 4294967296 - 6 = 4294967290. The two failures of
    // clGetKernelWorkGroupInfo differ only in their line, which tells the first query from the
    // second. The lines are literals and have to follow the code that reports them.
    const Case cases[] = {
        {"clCreateProgramWithSource:1:-6", "4294967290 110 108"},
        {"clBuildProgram:1:-11", "4294967285 110 146"},
        {"clCreateKernel:1:-46", "4294967250 110 176"},
        {"clSetKernelArg:2:-38", "4294967258 110 225"},
        {"clEnqueueNDRangeKernel:1:-54", "4294967242 110 306"},
        // What PoCL itself never does.
        {"clGetKernelWorkGroupInfo:1:-5", "4294967291 110 260"},
        {"clGetKernelWorkGroupInfo:2:-5", "4294967291 110 279"},
        {"clCreateImage:1:-4", "4294967292 110 80"},
    };
    for (const Case& c : cases) {
        const test::ProbeResult failed =
            test::runProbe(ME_FAKE_OPENCL_FORWARD, {"--launch"}, c.failure);
        ASSERT_EQ(failed.facts.count("launch"), 1u) << c.failure;
        EXPECT_EQ(failed.facts.at("launch"), c.launch) << c.failure;
    }
}

// Compares whole lines, so a longer line that merely contains the name is not counted.
std::size_t countLines(const std::string& log, const std::string& line) {
    std::size_t n = 0;
    std::istringstream in(log);
    for (std::string l; std::getline(in, l);)
        n += l == line;
    return n;
}

// The cache files under a per-user folder, name -> bytes.
std::map<std::string, std::string> cacheFiles(const test::TempDir& folder) {
    std::map<std::string, std::string> files;
    const auto programs = folder.path() / "moduleeffect" / "opencl-programs";
    // Iterating over a folder that does not exist would throw; this way it gives an empty map.
    if (std::filesystem::exists(programs))
        for (const auto& file : std::filesystem::directory_iterator(programs))
            files[file.path().filename()] = test::readAll(file.path());
    return files;
}

// Processes one after the other, sharing the per-user folders and so the cache.
TEST(OpenClLaunchCalls, LaterProcessesBuildFromTheCache) {
    const test::EnvOverride noLeakCheck("ASAN_OPTIONS", "detect_leaks=0:abort_on_error=1");
    const test::TempDir folder;
    // All three runs get the same folder, which is how the binary passes from one process to the
    // next.
    const test::ProbeResult first =
        test::runProbe(ME_FAKE_OPENCL_FORWARD, {"--launch"}, nullptr, &folder);
    EXPECT_EQ(first.facts.at("launch"), "0 0 0");
    EXPECT_EQ(countLines(first.fakeLog, "clCreateProgramWithSource"), 1u);
    const auto stored = cacheFiles(folder);
    ASSERT_EQ(stored.size(), 1u);

    // The binary after the kernel's first launch is looked at again and, unchanged, not
    // written a second time.
    const test::ProbeResult second =
        test::runProbe(ME_FAKE_OPENCL_FORWARD, {"--launch"}, nullptr, &folder);
    EXPECT_EQ(second.facts.at("launch"), "0 0 0");
    EXPECT_EQ(countLines(second.fakeLog, "clCreateProgramWithSource"), 0u) << second.fakeLog;
    EXPECT_EQ(countLines(second.fakeLog, "clCreateProgramWithBinary"), 1u);
    // Comparing names and bytes shows that the second run neither changed the file nor added
    // another.
    EXPECT_EQ(cacheFiles(folder), stored);

    // A binary that OpenCL accepts and then fails to build is replaced from source, unreported.
    const test::ProbeResult rebuilt =
        test::runProbe(ME_FAKE_OPENCL_FORWARD, {"--launch"}, "clBuildProgram:1:-11", &folder);
    EXPECT_EQ(rebuilt.facts.at("launch"), "0 0 0");
    EXPECT_EQ(countLines(rebuilt.fakeLog, "clCreateProgramWithBinary"), 1u);
    EXPECT_EQ(countLines(rebuilt.fakeLog, "clCreateProgramWithSource"), 1u);
    // Still one file: the new binary replaces the old one under the same key and does not join it.
    EXPECT_EQ(cacheFiles(folder).size(), 1u);
}

} // namespace
} // namespace me
