/*
 * Turns a tree of juce values into JSON text by walking it recursively and appending to one
 * string. Writer picks the form for each value by its kind; lists and objects share one layout
 * routine, which calls back into write for their contents. Strings and doubles have their own
 * helpers, since both need care to come out as valid JSON that reads back as the same kind.
 */
#include "files/json_writer.h"

#include <charconv>
#include <cmath>

namespace me {
namespace {

constexpr int kIndent = 2;
constexpr const char* kNewLine = "\r\n";

// Expects a real code point; appendString replaces surrogates and values past 0x10FFFF before
// calling. U+00E9 takes the two-byte branch: 0xC0 | 3 and 0x80 | 0x29 give C3 A9.
void appendCodePoint(std::string& out, juce::juce_wchar c) {
    const auto u = static_cast<std::uint32_t>(c);
    if (u < 0x80) {
        out += static_cast<char>(u);
    } else if (u < 0x800) {
        out += static_cast<char>(0xC0 | (u >> 6));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
        out += static_cast<char>(0xE0 | (u >> 12));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (u >> 18));
        out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (u & 0x3F));
    }
}

// Decoded and encoded again, so that a juce::String holding malformed bytes still gives valid
// UTF-8: what is not a code point becomes U+FFFD.
void appendString(std::string& out, const juce::String& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    for (auto p = text.getCharPointer(); !p.isEmpty();) {
        const juce::juce_wchar c = p.getAndAdvance();
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
            } else if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF) {
                appendCodePoint(out, 0xFFFD);
            } else {
                appendCodePoint(out, c);
            }
        }
    }
    out += '"';
}

void appendDouble(std::string& out, double value, double scale) {
    // Non-finite values leave early as quoted texts, because to_chars would write a bare nan or
    // inf, which is not JSON.
    if (std::isnan(value)) {
        appendString(out, kNotANumberText);
        return;
    }
    if (std::isinf(value)) {
        appendString(out, value > 0 ? kInfinityText : kMinusInfinityText);
        return;
    }
    // Past 2^53 every double is whole, so there is nothing left to round.
    const double scaled = value * scale;
    // With a scale of 100000, 0.123456 becomes 12345.6, then 12346, then 0.12346. A product that
    // overflows, such as 1e300 times 1e15, leaves the value as it was.
    if (std::isfinite(scaled) && std::abs(scaled) < 9007199254740992.0)
        value = std::round(scaled) / scale;
    char buffer[32];
    // Gives the shortest text that reads back as the same double, at most 24 characters, so the
    // buffer cannot run out.
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    const std::string_view text(buffer, static_cast<std::size_t>(end - buffer));
    out += text;
    // A whole value such as 3 would otherwise read back as an integer, which
    // KeyValueDocument::getFloat refuses. Text like 1e+22 already has its exponent.
    if (text.find_first_of(".e") == std::string_view::npos)
        out += ".0";
}

class Writer {
public:
    Writer(int maxDecimalPlaces, bool oneLine)
        : scale_(std::pow(10.0, juce::jlimit(0, 15, maxDecimalPlaces))), oneLine_(oneLine) {}

    // The tree must not contain itself, as nothing here stops the recursion. The indent is that of
    // the line the value starts on; the caller has already written what precedes it.
    void write(const juce::var& value, int indent) {
        if (value.isString())
            appendString(out_, value.toString());
        else if (value.isBool())
            out_ += static_cast<bool>(value) ? "true" : "false";
        else if (value.isInt() || value.isInt64())
            out_ += std::to_string(static_cast<juce::int64>(value));
        else if (value.isDouble())
            appendDouble(out_, static_cast<double>(value), scale_);
        else if (const juce::Array<juce::var>* list = value.getArray())
            writeList(*list, indent);
        else if (juce::DynamicObject* object = value.getDynamicObject())
            writeObject(object->getProperties(), indent);
        else
            out_ += "null";
    }

    std::string take() { return std::move(out_); }

private:
    // Writes open, the items (one per line unless on one line) and close; nothing between when
    // there are no items.
    template <typename Items, typename WriteItem>
    void writeItems(char open, char close, const Items& items, int indent, WriteItem writeItem) {
        out_ += open;
        // Empty containers stay closed up as [] or {} in both layouts.
        if (items.begin() == items.end()) {
            out_ += close;
            return;
        }
        if (!oneLine_)
            out_ += kNewLine;
        bool first = true;
        for (const auto& item : items) {
            // The line end is spelled out here, so it has to change together with kNewLine.
            if (!first)
                out_ += oneLine_ ? ", " : ",\r\n";
            first = false;
            if (!oneLine_)
                out_.append(static_cast<std::size_t>(indent + kIndent), ' ');
            writeItem(item, indent + kIndent);
        }
        // The closing bracket returns to the container's own indent: items at 4 spaces close at 2.
        if (!oneLine_) {
            out_ += kNewLine;
            out_.append(static_cast<std::size_t>(indent), ' ');
        }
        out_ += close;
    }

    void writeList(const juce::Array<juce::var>& list, int indent) {
        writeItems('[', ']', list, indent,
                   [this](const juce::var& item, int inner) { write(item, inner); });
    }

    void writeObject(const juce::NamedValueSet& properties, int indent) {
        writeItems('{', '}', properties, indent,
                   [this](const juce::NamedValueSet::NamedValue& item, int inner) {
                       // Keys go through the same escaping as string values.
                       appendString(out_, item.name.toString());
                       out_ += ": ";
                       write(item.value, inner);
                   });
    }

    std::string out_;
    double scale_;
    bool oneLine_;
};

} // namespace

std::string writeJson(const juce::var& value, int maxDecimalPlaces, bool oneLine) {
    Writer writer(maxDecimalPlaces, oneLine);
    writer.write(value, 0);
    return writer.take();
}

} // namespace me
