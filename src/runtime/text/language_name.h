#pragma once

#include "runtime/text/code_text_table.h"

#include <cstdint>
#include <string>

namespace me {

// The language codes that the support page address and the problem-report upload send.
const CodeTextTable& languageTable();
// The code of a language value; its decimal text when the table has no row for it.
std::string languageName(std::int32_t language);
// The code of the current language (the user's, else the detected one).
std::string currentLanguageName();

} // namespace me
