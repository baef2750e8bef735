/*
 * Scans a table's rows from the front for a code and lets a fallback write the text when no row
 * has it.
 */
#include "runtime/text/code_text_table.h"

namespace me {

std::string decimalCodeText(std::int32_t code) {
    return std::to_string(code);
}

std::string CodeTextTable::text(std::int32_t code, const CodeTextFallback& fallback) const {
    std::string out;
    (void)find(code, out, fallback); // a code without a row takes the fallback's text
    return out;
}

bool CodeTextTable::find(std::int32_t code, std::string& text,
                         const CodeTextFallback& fallback) const {
    for (const CodeTextRow& row : rows_) {
        if (row.code == code) {
            text = row.text;
            return true;
        }
    }
    // Called only on a miss; an empty std::function would throw std::bad_function_call here.
    text = fallback(code);
    return false;
}

} // namespace me
