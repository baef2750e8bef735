#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace me {

struct CodeTextRow {
    std::int32_t code;
    const char* text;
};

// Writes a code that no row names; decimalCodeText is the usual one.
using CodeTextFallback = std::function<std::string(std::int32_t)>;
std::string decimalCodeText(std::int32_t code);

// A fixed table of {code, text} rows that names codes in traces and requests.
class CodeTextTable {
public:
    constexpr explicit CodeTextTable(std::span<const CodeTextRow> rows) : rows_(rows) {}

    // The text of the first row with the code, else the fallback's text for it.
    std::string text(std::int32_t code, const CodeTextFallback& fallback = decimalCodeText) const;
    // The same; true when a row matched, false when the fallback wrote the text.
    [[nodiscard]] bool find(std::int32_t code, std::string& text,
                            const CodeTextFallback& fallback = decimalCodeText) const;
    std::span<const CodeTextRow> rows() const { return rows_; }

private:
    std::span<const CodeTextRow> rows_;
};

} // namespace me
