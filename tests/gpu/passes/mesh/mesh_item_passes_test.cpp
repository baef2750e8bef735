/*
 * Checks how the mesh item passes turn a call into one launch: kernel path, parameter block,
 * texture order and buffer view. passCases wraps each pass in a common call shape, so both tests
 * loop over the same entries, one with item counts that fit the buffer and one with counts that do
 * not. Launches are recorded by the backend and then inspected, and no pixels are compared here.
 */
#include "../pass_test_util.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"
#include "gpu/passes/mesh/mesh_item_passes.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <cstring>
#include <functional>
#include <gtest/gtest.h>

namespace me {
namespace {

using test::blockField;

struct Recorded {
    Recorded() {
        registerPassKernels(table, nullptr);
        backend.prepare(context, &table);
        for (TextureHandle* t : {&first, &second, &output})
            EXPECT_TRUE(t->create(context, "t", region, 0, 0, 0));
        // The handles share one name at creation and are renamed here, because the test tells the
        // bindings apart by name.
        first.setName("first");
        second.setName("second");
        output.setName("output");
    }

    const ErrorScope errors{PendingError::kDrop};
    test::RecordingBackend backend;
    ShaderTable table;
    PassContext context;
    OutputRegion region{0, 0, 16, 8};
    TextureHandle first, second, output;
    // Room for three items of 128 bytes. items points into this vector, so storage has to be
    // declared first and must not be resized afterwards.
    std::vector<unsigned char> storage = std::vector<unsigned char>(3 * 128);
    MemoryRef items = MemoryRef::host(storage.data(), storage.size());
};

using PassCall = std::function<void(Recorded&, std::int32_t itemCount)>;

struct PassCase {
    int entry;
    const char* kernel;
    std::vector<std::string> textures; // handle names, in binding order
    PassCall run;
};

// The passes take different textures, so two adapters and one written-out lambda bring them to
// PassCall. The fixed arguments 5, 0.5, 0.25, 0.125 and 2 all differ, so two swapped fields cannot
// go unnoticed.
std::vector<PassCase> passCases() {
    // pass is captured by value, since the returned lambda outlives the adapter's call.
    const auto three = [](auto pass) {
        return [pass](Recorded& r, std::int32_t n) {
            pass(r.context, r.first, r.second, r.output, r.items, r.region, n, 5, 0.5f, 0.25f,
                 0.125f, 2.0f);
        };
    };
    const auto one = [](auto pass) {
        return [pass](Recorded& r, std::int32_t n) {
            pass(r.context, r.output, r.items, r.region, n, 5, 0.5f, 0.25f, 0.125f, 2.0f);
        };
    };
    const std::vector<std::string> all{"first", "second", "output"};
    return {
        {58, "meshItems58", all, three(meshItemPass58)},
        {59, "meshItems59", all, three(meshItemPass59)},
        {60, "meshItems60", all, three(meshItemPass60)},
        {61, "meshItems61", {"output"}, one(meshItemPass61)},
        {62, "meshItems62", {"output"}, one(meshItemPass62)},
        {63, "meshItems63", all, three(meshItemPass63)},
        {64,
         "meshItems64",
         {"first", "output"},
         [](Recorded& r, std::int32_t n) {
             meshItemPass64(r.context, r.first, r.output, r.items, r.region, n, 5, 0.5f, 0.25f,
                            0.125f, 2.0f);
         }},
    };
}

TEST(MeshItemPasses, BlocksBindingsAndEntriesOfEveryPass) {
    for (const PassCase& c : passCases()) {
        SCOPED_TRACE(c.entry);
        for (const std::int32_t n : {0, 1, 3}) {
            Recorded r;
            const MemoryRef* bound = nullptr; // the pass's view lives only during its launch
            std::uint64_t boundSize = 0;
            const unsigned char* boundData = nullptr;
            // Size and data pointer are copied out during the launch; afterwards the address in
            // bound may be compared but not followed.
            r.backend.afterLaunch = [&](test::RecordedLaunch& l) {
                bound = l.buffers.at(0);
                boundSize = bound->size();
                boundData = bound->data();
            };
            c.run(r, n);
            ASSERT_TRUE(currentErrorContext().isClear());
            ASSERT_EQ(r.backend.launches.size(), 1u);
            const test::RecordedLaunch& launch = r.backend.launches[0];
            EXPECT_EQ(launch.path, std::string("LGeo/") + c.kernel);
            ASSERT_EQ(launch.block.size(), MeshItemParams::kBytes);
            EXPECT_EQ(blockField<std::int32_t>(launch.block, 28), n);
            EXPECT_EQ(blockField<std::int32_t>(launch.block, 32), 5);
            // Offset of the last item in four-byte words, 32 to an item: 64 for n = 3, 0 for n = 1
            // and -32 for n = 0, which has no last item.
            EXPECT_EQ(blockField<std::int32_t>(launch.block, 36), (n - 1) * 32);
            EXPECT_EQ(blockField<float>(launch.block, 40), 0.5f);
            // p4 comes before p3 in the block, the reverse of the argument order.
            EXPECT_EQ(blockField<float>(launch.block, 44), 0.125f) << "p4";
            EXPECT_EQ(blockField<float>(launch.block, 48), 0.25f) << "p3";
            EXPECT_EQ(blockField<float>(launch.block, 52), 2.0f);
            EXPECT_EQ(blockField<float>(launch.block, 0), 0.0f);
            ASSERT_EQ(launch.textures.size(), c.textures.size());
            for (std::size_t i = 0; i < c.textures.size(); ++i) {
                EXPECT_EQ(launch.textures[i].name, c.textures[i]);
                // The output is bound last and is the one written texture; those before it are
                // read.
                EXPECT_EQ(launch.textures[i].access, i + 1 < c.textures.size()
                                                         ? TextureBinding::kRead
                                                         : TextureBinding::kWritten);
            }
            ASSERT_EQ(launch.buffers.size(), 1u);
            // A different object over the same bytes: the data pointer and size match the storage,
            // so the items were not copied.
            EXPECT_NE(bound, &r.items) << "the pass binds its own view";
            EXPECT_EQ(boundData, r.storage.data());
            EXPECT_EQ(boundSize, r.storage.size());
        }
    }
}

TEST(MeshItemPasses, ItemCountsTheBufferCannotHoldLaunchNothing) {
    for (const PassCase& c : passCases()) {
        // 4 is one past the capacity. 2^30 items of 128 bytes are 2^37 bytes, which wraps to 0 in
        // 32-bit arithmetic, so a 32-bit size would let this count through.
        for (const std::int32_t n : {-1, 4, 1 << 30}) {
            SCOPED_TRACE(testing::Message() << c.entry << ": " << n);
            Recorded r;
            c.run(r, n);
            // Read while r is alive, since r owns the error scope.
            const ErrorRecord& top = currentErrorContext().top();
            EXPECT_EQ(top.code, 700002u);
            EXPECT_EQ(top.module, module::kGpuPasses);
            EXPECT_TRUE(r.backend.launches.empty());
        }
    }
}

} // namespace
} // namespace me
