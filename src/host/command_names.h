#pragma once

#include "runtime/text/code_text_table.h"

namespace me {

// The display names of the host's commands, as traces show them; a command without a name is
// written in decimal.
const CodeTextTable& commandNames();

} // namespace me
