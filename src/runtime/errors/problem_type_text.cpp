/*
 * Picks a stored text from a fixed table, with the problem type as row and the text kind as
 * column, so type 1 with kind 2 gives kProblemWarning.
 */
#include "runtime/errors/problem_type_text.h"

#include "messages/errors.h"

#include <array>

namespace me {

StoredMessage problemTypeText(std::int32_t problemType, std::int32_t textKind) {
    static constexpr std::array<std::array<const StoredMessage*, 4>, 3> texts{{
        {&msg::kProblemNoteCap, &msg::kProblemNotePlural, &msg::kProblemNote,
         &msg::kProblemTypeSetup},
        {&msg::kProblemWarningCap, &msg::kProblemWarningPlural, &msg::kProblemWarning,
         &msg::kProblemTypeHost},
        {&msg::kProblemErrorCap, &msg::kProblemErrorPlural, &msg::kProblemError,
         &msg::kProblemTypePlugin},
    }};
    // Must run before the indexing: a negative value cast to std::size_t would become a huge
    // index.
    if (problemType < 0 || problemType > 2 || textKind < 0 || textKind > 3)
        return msg::kProblemTypeUnknown;
    return *texts[std::size_t(problemType)][std::size_t(textKind)];
}

} // namespace me
