/*
 * Lets eight threads render through one renderer while a ninth keeps reading its render counts, to
 * show that no count is lost and the shader table is registered once. The key comes from a
 * thread-local value, so threads choose keys without sharing a variable, and the totals are
 * compared after the threads have joined.
 */
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/render/renderer.h"
#include "gpu/passes/core/shader_table.h"
#include "host/call_context.h"
#include "render_fakes.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>
#include <vector>

namespace me {
namespace {

// Renders without a device, each thread under its own render key; only the road's own state
// is shared.
class KeyedRenderer final : public test::QuietRenderer {
public:
    using QuietRenderer::QuietRenderer;

protected:
    void selectRenderKey(CallContext&, RenderKey& key) override { key = {'o', threadKey}; }
    void lockRender(ScopedLock& guard, CallContext&) override { guard = lock_.lock(); }

public:
    static thread_local std::int32_t threadKey;

private:
    Mutex lock_;
};

thread_local std::int32_t KeyedRenderer::threadKey = 0;

TEST(RendererConcurrency, RenderCountsAndRegistrationHoldUnderParallelRenders) {
    test::RecordingPasses passes;
    EffectInstance owner(kModuleEffectId);
    KeyedRenderer renderer(owner, passes);
    constexpr int kThreads = 8;
    constexpr int kRenders = 25;
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done.load())
            (void)renderer.renderCountsText();
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            // Two threads share each of the four keys, so every count ends at 2 x 25 = 50.
            KeyedRenderer::threadKey = t % 4;
            CallContext context;
            for (int i = 0; i < kRenders; ++i) {
                const ErrorScope errors(PendingError::kDrop);
                EXPECT_TRUE(renderer.render(context));
            }
        });
    for (auto& thread : threads)
        thread.join();
    // Set only after the rendering threads have joined, so the reader overlaps all their renders;
    // it must be joined too before its std::thread is destroyed.
    done = true;
    reader.join();
    EXPECT_EQ(renderer.renderCountsText(), "o0=50,o1=50,o2=50,o3=50");
    EXPECT_EQ(renderer.shaders().registeredEntries.size(), 88u);
}

} // namespace
} // namespace me
