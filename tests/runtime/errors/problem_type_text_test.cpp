/*
 * Checks that problem types 0 to 2 with kinds 0 to 3 give distinct texts, and that pairs outside
 * these ranges share one further text.
 */
#include "runtime/errors/problem_type_text.h"
#include "runtime/text/localized_text.h"

#include <gtest/gtest.h>
#include <set>

namespace me {
namespace {

std::string textOf(std::int32_t type, std::int32_t kind) {
    return LocalizedText(problemTypeText(type, kind)).text();
}

TEST(ProblemTypeText, TwelveTextsAndOneFallbackForEveryOtherPair) {
    std::set<std::string> texts;
    for (std::int32_t type = 0; type <= 2; ++type)
        for (std::int32_t kind = 0; kind <= 3; ++kind)
            texts.insert(textOf(type, kind));
    EXPECT_EQ(texts.size(), 12u);
    const std::string fallback = textOf(5, 2);
    EXPECT_EQ(texts.count(fallback), 0u);
    // Each pair leaves one range on one side: type too low, type too high, kind too high, kind too
    // low.
    for (const auto& [type, kind] : {std::pair{-1, 0}, {3, 2}, {0, 4}, {2, -1}})
        EXPECT_EQ(textOf(type, kind), fallback) << type << ", " << kind;
}

} // namespace
} // namespace me
