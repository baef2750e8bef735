/*
 * Checks the built-in table of effect records from outside: its totals, the lookup by id and the
 * texts of the category codes. The first test walks the raw array and then asks the shared
 * catalogue object for the same facts, so array and index must agree. Later tests look up one
 * effect, compare category texts as a set, and let two threads ask for the shared object at once.
 */
#include "effects/effect_catalogue.h"
#include "host/host_abi.h"

#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace me {
namespace {

TEST(EffectCatalogue, Holds173RecordsWithTheFixedCounts) {
    std::size_t count = 0;
    const EffectDescriptor* records = effectCatalogue(&count);
    ASSERT_EQ(count, 173u);
    std::set<std::uint32_t> ids;
    int flagA = 0, flagB = 0, flagC = 0, modes[4] = {};
    for (std::size_t i = 0; i < count; ++i) {
        ids.insert(records[i].id);
        flagA += records[i].flagA;
        flagB += records[i].flagB;
        flagC += records[i].flagC;
        // This has to stop the test rather than just report, because mode indexes the four-element
        // array on the next line.
        ASSERT_LT(records[i].mode, 4u);
        ++modes[records[i].mode];
        EXPECT_FALSE(records[i].displayName.empty());
        EXPECT_TRUE(isKnownEffectId(records[i].id));
    }
    EXPECT_EQ(ids.size(), 173u);
    EXPECT_EQ(flagA, 111);
    EXPECT_EQ(flagB, 2);
    EXPECT_EQ(flagC, 84);
    // The four counts add up to the whole table: 89 + 70 + 8 + 6 = 173.
    EXPECT_EQ((std::vector<int>{modes[0], modes[1], modes[2], modes[3]}),
              (std::vector<int>{89, 70, 8, 6}));
    EXPECT_EQ(EffectCatalogue::instance().idCount(), 173u);
    // The descriptor list is asked for with the lock held, and comparing addresses shows that it
    // points into the array itself and not at copies.
    ScopedLock guard;
    EXPECT_EQ(EffectCatalogue::instance().lockedDescriptors(guard).front(), &records[0]);
}

TEST(EffectCatalogue, FindsTheModuleEffect) {
    const EffectDescriptor* module = EffectCatalogue::instance().find(abi::memoryOrderCode("K7RB"));
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(module->id, kModuleEffectId);
    EXPECT_EQ(module->categoryName, categoryText(4117).text());
    EXPECT_EQ(module->flagA, 1);
    EXPECT_EQ(module->flagB, 0);
    EXPECT_EQ(module->flagC, 1u);
    EXPECT_EQ(module->mode, 2u);
    // The default id counts as known but has no record, so code that calls find must handle null
    // even after isKnownEffectId said yes.
    EXPECT_EQ(EffectCatalogue::instance().find(kDefaultEffectId), nullptr);
    EXPECT_TRUE(isKnownEffectId(kDefaultEffectId));
    EXPECT_FALSE(isKnownEffectId(abi::memoryOrderCode("0000")));
    EXPECT_FALSE(isKnownEffectId(0));
}

TEST(EffectCatalogue, CategoryTexts) {
    EXPECT_EQ(categoryText(4116).text(), categoryText(4118).text());
    const std::string other = categoryText(0).text();
    for (std::uint32_t code : {11u, 4096u, 4121u})
        EXPECT_EQ(categoryText(code).text(), other);
    std::set<std::string> texts;
    for (std::uint32_t code = 1; code <= 10; ++code)
        texts.insert(categoryText(code).text());
    for (std::uint32_t code = 4097; code <= 4120; ++code)
        texts.insert(categoryText(code).text());
    for (std::uint32_t code : {8193u, 12289u, 48879u, 57005u})
        texts.insert(categoryText(code).text());
    // The loops cover 10 + 24 + 4 = 38 codes; 4116 and 4118 share one text, which leaves 37.
    EXPECT_EQ(texts.size(), 37u);
    EXPECT_EQ(texts.count(other), 0u);
}

TEST(EffectCatalogue, ConcurrentFirstUseBuildsOneIndex) {
    const EffectCatalogue* seen[2] = {};
    // Each thread writes its own slot, and both are joined before the slots are compared, so the
    // test itself needs no lock.
    std::thread a([&] { seen[0] = &EffectCatalogue::instance(); });
    std::thread b([&] { seen[1] = &EffectCatalogue::instance(); });
    a.join();
    b.join();
    EXPECT_EQ(seen[0], seen[1]);
}

} // namespace
} // namespace me
