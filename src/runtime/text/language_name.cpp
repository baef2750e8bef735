/*
 * Names languages by looking their number up in a small constant table.
 */
#include "runtime/text/language_name.h"

#include "runtime/text/message_language.h"

namespace me {
namespace {

constexpr CodeTextRow kLanguages[] = {{1, "en"}, {3, "de"}, {4, "fr"}};

} // namespace

const CodeTextTable& languageTable() {
    static constexpr CodeTextTable table(kLanguages);
    return table;
}

// Language 3 gives "de"; 2 has no row and comes out as "2".
std::string languageName(std::int32_t language) {
    return languageTable().text(language);
}

std::string currentLanguageName() {
    return languageName(currentLanguage());
}

} // namespace me
