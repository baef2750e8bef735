/*
 * Checks the path of one pass from shader table entry to back-end launch, using a back-end that
 * records what it is given. An entry checks its bindings, finds or builds the program for the
 * context's device, writes the pass header into the parameter block and launches. Tests read the
 * recorded builds and launches together with the context's pass counter and the pending error. The
 * table has to be registered before its entries can run, and the last test fixes the order in
 * which that happens.
 */
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <array>
#include <cstring>
#include <gtest/gtest.h>

namespace me {
namespace {

using test::RecordingBackend;

constexpr int kCopyEntry = 13;

// Holds the 28-byte pass header and 12 bytes that belong to the pass itself.
struct Block {
    unsigned char bytes[40];
};

PassHeader headerOf(const std::vector<unsigned char>& block) {
    PassHeader header{};
    // Copied out because a byte vector is not a PassHeader object; the block must hold at least a
    // whole header.
    std::memcpy(&header, block.data(), sizeof header);
    return header;
}

// A registered table on a recording device, with one input and one output texture.
struct Recorded {
    // Order matters: the table is filled first, prepare then gives the context its table and
    // device, and the textures are created through that context.
    Recorded(DeviceKey key = {0, kFrameworkOpenCl, 1}) {
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table, key);
        input.setName("in");
        output.setName("out");
        EXPECT_TRUE(input.create(context, "in", {0, 0, 8, 4}, 0, 0, 0));
        EXPECT_TRUE(output.create(context, "out", {0, 0, 8, 4}, 0, 0, 0));
    }

    void run(int entry, std::span<const TextureBinding> textures,
             std::span<const BufferBinding> buffers = {}) {
        Block block{};
        table.entry(entry).execute(context, &block, sizeof block, textures, buffers, {0, 0, 8, 4},
                                   0.0f);
    }
    void run(int entry = kCopyEntry) {
        const TextureBinding bindings[] = {{TextureBinding::kRead, &input, false},
                                           {TextureBinding::kWritten, &output, false}};
        run(entry, bindings);
    }

    const ErrorScope errors{PendingError::kDrop};
    RecordingBackend backend;
    ShaderTable table;
    // Declared after the table it was prepared with, so it is destroyed before it.
    PassContext context;
    TextureHandle input, output;
};

TEST(ShaderExecution, OverwritesTheHeaderAndCountsThePasses) {
    Recorded r;
    r.context.probeEnabled = 1;
    r.context.probePixel = {7, -9};
    const TextureBinding bindings[] = {{TextureBinding::kRead, &r.input, false},
                                       {TextureBinding::kWritten, &r.output, false}};
    for (int pass = 0; pass < 2; ++pass) {
        Block block;
        // A recognisable fill shows which bytes execute overwrites and which it leaves.
        std::memset(block.bytes, 0xab, sizeof block.bytes);
        r.table.entry(kCopyEntry)
            .execute(r.context, &block, sizeof block, bindings, {}, {3, 4, 10, 6}, 2.5f);
    }
    ASSERT_TRUE(currentErrorContext().isClear());
    ASSERT_EQ(r.backend.launches.size(), 2u);
    for (int pass = 0; pass < 2; ++pass) {
        const test::RecordedLaunch& launch = r.backend.launches[std::size_t(pass)];
        const PassHeader h = headerOf(launch.block);
        EXPECT_EQ(h.value, 2.5f);
        EXPECT_EQ(h.width, 10);
        EXPECT_EQ(h.height, 6);
        EXPECT_EQ(h.effectFlag, 1);
        // The index is the counter's value before the pass: 0, then 1, leaving the counter at 2.
        EXPECT_EQ(h.passIndex, pass);
        EXPECT_EQ(h.pixelX, 7);
        EXPECT_EQ(h.pixelY, -9);
        ASSERT_EQ(launch.block.size(), sizeof(Block));
        // Byte 28 is the first one after the header's seven four-byte fields.
        EXPECT_EQ(launch.block[28], 0xab); // the pass's own scalars stay
        EXPECT_EQ(launch.path, "LDiv/copy");
        EXPECT_EQ(launch.region.x, 3);
        ASSERT_EQ(launch.textures.size(), 2u);
        EXPECT_EQ(launch.textures[1].name, "out");
        EXPECT_EQ(launch.textures[1].access, TextureBinding::kWritten);
        EXPECT_EQ(launch.primary, r.input.texture().get());
    }
    EXPECT_EQ(r.context.passCounter, 2);
    // The list gains an entry per pass, even when the same program runs twice.
    EXPECT_EQ(r.context.usedPrograms.size(), 2u);
    EXPECT_EQ(r.context.usedPrograms[0], ShaderRegistry::instance().forEntry(kCopyEntry));
}

TEST(ShaderExecution, ReportsTheFirstMissingBindingAndLaunchesNothing) {
    struct Case {
        const char* name;
        bool inputRequired, outputRequired, bufferRequired, inputHeld;
        std::uint32_t code, line;
    };
    // The output binding is fine in every case; a missing required texture hides the buffers.
    const Case cases[] = {
        {"required texture missing", true, true, true, false, 808002, 120},
        {"optional texture missing, buffer missing", false, true, true, false, 808003, 128},
        {"all present but the buffer", true, true, true, true, 808003, 128},
        {"nothing required missing", false, true, false, false, 0, 0},
    };
    for (const Case& c : cases) {
        Recorded r;
        // Missing means a handle that holds no texture; the binding's pointer itself is not null.
        if (!c.inputHeld)
            r.input.releaseTexture();
        // In the same way this buffer is bound but has no memory, so it counts as missing.
        MemoryRef empty;
        const TextureBinding bindings[] = {
            {TextureBinding::kRead, &r.input, !c.inputRequired},
            {TextureBinding::kWritten, &r.output, !c.outputRequired}};
        const BufferBinding buffers[] = {{&empty, !c.bufferRequired}};
        r.run(kCopyEntry, bindings, buffers);
        const ErrorRecord& top = currentErrorContext().top();
        EXPECT_EQ(top.code, c.code) << c.name;
        if (c.code != 0) {
            EXPECT_EQ(top.line, c.line) << c.name;
            EXPECT_EQ(top.module, module::kGpuPasses) << c.name;
            EXPECT_TRUE(r.backend.launches.empty()) << c.name;
            // Bindings are checked before the program is looked up, so a refused pass does not
            // even build.
            EXPECT_TRUE(r.backend.builds.empty()) << c.name;
            EXPECT_EQ(r.context.passCounter, 0) << c.name;
        } else {
            ASSERT_EQ(r.backend.launches.size(), 1u) << c.name;
        }
    }
}

TEST(ShaderExecution, AllOptionalBindingsRunOnTheEmptyPrimary) {
    Recorded r;
    const TextureBinding bindings[] = {{TextureBinding::kRead, &r.input, true},
                                       {TextureBinding::kWritten, &r.output, true}};
    // Both handles hold textures, so it is the optional flag that rules them out as primary. The
    // fallback is one shared empty binding, the same object that an empty list yields.
    const TextureBinding& primary = ShaderEntry::primaryBinding(bindings);
    ASSERT_NE(primary.texture, nullptr);
    EXPECT_FALSE(primary.texture->texture());
    EXPECT_EQ(&primary, &ShaderEntry::primaryBinding({}));
    r.run(kCopyEntry, bindings);
    ASSERT_EQ(r.backend.launches.size(), 1u);
    // The pass still launches, just without a primary texture.
    EXPECT_EQ(r.backend.launches[0].primary, nullptr);
}

TEST(ShaderExecution, AnEntryWithoutAKernelReportsAndLaunchesNothing) {
    Recorded r;
    for (const int entry : {40, 52, 53, 54, 57}) {
        r.run(entry);
        EXPECT_EQ(currentErrorContext().top().code, 808000u) << entry;
        EXPECT_EQ(currentErrorContext().top().module, module::kGpuPasses);
        // Cleared in each round so that the next entry is judged by its own report.
        currentErrorContext().clear();
    }
    EXPECT_TRUE(r.backend.builds.empty());
    EXPECT_TRUE(r.backend.launches.empty());
    EXPECT_EQ(r.context.passCounter, 0);
}

TEST(ShaderExecution, BuildsOncePerDeviceAndNeverRetriesAFailedBuild) {
    Recorded r;
    r.run();
    r.run();
    EXPECT_EQ(r.backend.builds.size(), 1u);

    // Another key is another device.
    const std::shared_ptr<GpuDevice> first = r.context.device;
    // The program cache goes by device key, so the new key leads to a second build.
    r.context.device = test::makeRecordingDevice({1, kFrameworkOpenCl, 1});
    r.run();
    EXPECT_EQ(r.backend.builds.size(), 2u);
    // A device made again under the first key builds again: the old program belongs to the
    // object it was built on.
    r.context.device = test::makeRecordingDevice(first->key);
    r.run();
    EXPECT_EQ(r.backend.builds.size(), 3u);
    // Three builds but two programs: the one for the remade device replaced the one kept under the
    // same key.
    EXPECT_EQ(r.table.entry(kCopyEntry).programCount(), 2u);
    EXPECT_EQ(r.backend.launches.size(), 4u);

    r.backend.failingBuilds.insert("LDiv/clear");
    r.run(14);
    EXPECT_EQ(currentErrorContext().top().code, 1u);
    currentErrorContext().clear();
    // The failure is remembered: this run builds nothing, launches nothing and reports nothing, so
    // builds stay at 3 + 1 = 4.
    r.run(14);
    EXPECT_TRUE(currentErrorContext().isClear());
    EXPECT_EQ(r.backend.builds.size(), 4u);
    EXPECT_EQ(r.backend.launches.size(), 4u);
    // Equals the number of launches; neither run of the failing entry counted.
    EXPECT_EQ(r.context.passCounter, 4);
}

TEST(ShaderExecution, AFailedLaunchStillCountsAndClearedProgramsBuildAgain) {
    Recorded r;
    r.backend.failingLaunches.insert("LDiv/copy");
    r.run();
    EXPECT_FALSE(currentErrorContext().isClear());
    // The counter moves once a launch has been attempted, unlike after a failed build or a missing
    // binding.
    EXPECT_EQ(r.context.passCounter, 1);
    currentErrorContext().clear();

    r.table.releasePrograms();
    EXPECT_EQ(r.backend.programReleases, 1);
    EXPECT_TRUE(r.table.registeredEntries.empty());
    // Releasing empties the list but keeps the flag, and the entries keep their descriptors, so
    // the next run can build without registering again.
    EXPECT_TRUE(r.table.registered);
    r.run();
    EXPECT_EQ(r.backend.builds.size(), 2u);
}

TEST(ShaderTable, RegistersTheGroupsOnceInTheirOwnOrders) {
    ShaderTable table;
    int ownCalls = 0;
    const auto own = [&](ShaderTable&) { ++ownCalls; };
    registerPassKernels(table, own);
    // The second call finds the table registered and returns without running the callback again.
    registerPassKernels(table, own);
    EXPECT_EQ(ownCalls, 1);
    EXPECT_TRUE(table.registered);
    for (const int empty : {40, 52, 53, 54, 57})
        EXPECT_EQ(table.entry(empty).descriptor(), nullptr) << empty;
    // Indices 0 to 92 make 93 entries, less the five without a kernel.
    ASSERT_EQ(table.registeredEntries.size(), 88u);

    std::vector<int> indices;
    // The subtraction gives an index because the listed pointers point into the table's own array.
    for (const ShaderEntry* entry : table.registeredEntries)
        indices.push_back(int(entry - table.entries.data()));
    // Positions 22 to 55, 34 entries in all. Their order is not numeric, for example 21 comes
    // before 19, so the exact sequence is compared.
    const std::vector<int> imagePasses(indices.begin() + 22, indices.begin() + 56);
    const std::vector<int> expected = {7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18,
                                       21, 19, 20, 22, 29, 30, 31, 23, 24, 38, 26, 25,
                                       27, 28, 32, 33, 34, 35, 36, 37, 41, 39};
    EXPECT_EQ(imagePasses, expected);
    const std::vector<int> head(indices.begin(), indices.begin() + 8);
    EXPECT_EQ(head, (std::vector<int>{47, 48, 49, 50, 51, 55, 56, 0}));
    const std::vector<int> tail(indices.end() - 3, indices.end());
    EXPECT_EQ(tail, (std::vector<int>{91, 90, 92}));
    for (std::size_t i = 0; i < indices.size(); ++i)
        EXPECT_EQ(table.entry(indices[i]).descriptor(),
                  ShaderRegistry::instance().forEntry(indices[i]));

    ShaderTable never;
    // Releasing a table that was never registered has nothing to do and must not mark it as
    // registered.
    never.releasePrograms();
    EXPECT_FALSE(never.registered);
}

} // namespace
} // namespace me
