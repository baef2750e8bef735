/*
 * Drives one shader table from several threads to check that programs are built once and stay
 * alive while in use. A scoped factory supplies programs that merely count builds, launches and
 * live objects. Four threads first run the same entry together; then one thread also clears the
 * programs while another keeps launching. Threads share the table and the device, but each has its
 * own pass context.
 */
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "recording_backend.h"
#include "runtime/errors/error_context.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace me {
namespace {

// Atomic because programs are built, launched and destroyed on different threads.
struct Counts {
    std::atomic<int> builds{0};
    std::atomic<int> launches{0};
    std::atomic<int> live{0}; // programs made and not yet destroyed
};

class CountingProgram final : public ShaderProgram {
public:
    explicit CountingProgram(Counts& counts) : counts_(counts) { ++counts_.live; }
    ~CountingProgram() override { --counts_.live; }
    bool build(GpuDevice&, const KernelSource&, std::uint64_t) override {
        ++counts_.builds;
        return true;
    }
    void launch(GpuDevice&, std::int32_t, const OutputRegion&, OwnedMemoryRef&, const void*,
                std::uint64_t, OwnedMemoryRef&, std::span<const TextureBinding>,
                const TextureBinding&, std::span<const BufferBinding>) override {
        ++counts_.launches;
    }
    // Frees nothing; lifetime is measured by the constructor and destructor through `live`.
    void release() override {}

private:
    Counts& counts_;
};

// Two renders of one instance share its table: each entry is built once per device, and a
// release of the programs on a third thread frees no program that a launch still uses.
TEST(ShaderExecutionConcurrency, RendersSharingATableBuildOnceAndSurviveARelease) {
    Counts counts;
    const ScopedBackendFactory factory(
        kFrameworkOpenCl, {[&](const ShaderDescriptor&) -> std::unique_ptr<ShaderProgram> {
                               return std::make_unique<CountingProgram>(counts);
                           },
                           nullptr});
    ShaderTable table;
    registerPassKernels(table, nullptr);
    const std::shared_ptr<GpuDevice> device = test::makeRecordingDevice();
    constexpr int kPasses = 500;
    const auto render = [&](bool alsoRelease) {
        PassContext context;
        context.device = device;
        // Just large enough for the seven four-byte header fields, which execute writes itself, so
        // it needs no initial values.
        unsigned char block[28];
        for (int i = 0; i < kPasses; ++i) {
            table.entry(13).execute(context, block, sizeof block, {}, {}, {0, 0, 1, 1}, 0.0f);
            if (alsoRelease && i % 50 == 0) {
                // The table's lock is held while its entry list is walked and the programs are
                // cleared, which happens 500 / 50 = 10 times.
                const ScopedLock held = table.lock.lock();
                for (ShaderEntry* entry : table.registeredEntries)
                    entry->clearPrograms();
            }
        }
        // Read inside the worker, on the thread that ran the passes.
        return currentErrorContext().isClear();
    };
    {
        std::vector<std::thread> threads;
        std::atomic<int> clear{0};
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&] { clear += render(false) ? 1 : 0; });
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(clear, 4);
    }
    EXPECT_EQ(counts.builds, 1);
    EXPECT_EQ(counts.launches, 4 * kPasses);

    std::thread releasing([&] { render(true); });
    std::thread rendering([&] { render(false); });
    releasing.join();
    rendering.join();
    // The earlier 2000 launches plus 500 from each of these two threads. Builds are not compared
    // here, since clearing makes entries build again.
    EXPECT_EQ(counts.launches, 6 * kPasses);
    table.releasePrograms();
    // Proves that no launch or cleared entry still holds a program.
    EXPECT_EQ(counts.live, 0);
}

} // namespace
} // namespace me
