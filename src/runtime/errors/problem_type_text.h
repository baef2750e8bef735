#pragma once

#include "runtime/text/stored_message.h"

#include <cstdint>

namespace me {

// The stored text of one kind (0 capitalised word, 1 plural, 2 word in a sentence, 3 what kind
// of problem it is) for a problem type (0, 1 or 2); any other pair gives a common fallback.
StoredMessage problemTypeText(std::int32_t problemType, std::int32_t textKind);

} // namespace me
