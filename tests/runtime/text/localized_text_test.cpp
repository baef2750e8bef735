/*
 * Checks a message text from its stored record to its final form. The constructor picks the record
 * for a language and lets the installed translator take it over; each argument call then replaces
 * one placeholder, a percent sign and a character, and returns the text for chaining. Whether the
 * translator took the text over also decides who writes its numbers. The translator slot is shared
 * by the whole process, so tests that change it restore it through a scope object.
 */
#include "runtime/text/localized_text.h"
#include "runtime/text/message_language.h"
#include "runtime/text/message_translator.h"

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

namespace {

using me::LocalizedText;

// A stored message built at run time, alive as long as the object.
class Stored {
public:
    explicit Stored(std::initializer_list<std::pair<int, std::string>> records) {
        // Each record gets its own salt, so equal texts in one table do not end up as equal bytes.
        std::uint8_t salt = 0;
        for (const auto& [language, text] : records)
            me::appendStoredRecord(bytes_, static_cast<std::uint8_t>(language), text, salt++);
    }
    operator me::StoredMessage() const { return {bytes_.data(), bytes_.size()}; }

private:
    std::vector<std::uint8_t> bytes_;
};

// The stored bytes are read at construction, so they need not outlive the text.
LocalizedText text(const std::string& templateText) {
    // Written and read as language 0, so the result does not depend on the language the process is
    // set to.
    const Stored stored{{0, templateText}};
    return LocalizedText(stored, 0);
}

// Installs a translator for one test and puts the previous one back.
class TranslatorScope {
public:
    explicit TranslatorScope(me::MessageTranslator* translator)
        : previous_(me::messageTranslatorSlot().exchange(translator)) {}
    // Also runs when a test returns early. The translator must be declared before the scope, so
    // that the slot no longer points to it when it is destroyed.
    ~TranslatorScope() { me::messageTranslatorSlot().store(previous_); }

private:
    me::MessageTranslator* previous_;
};

// Takes over every text that starts with '!' and writes numbers in its own way.
class MarkingTranslator final : public me::MessageTranslator {
public:
    bool has(const std::string& t) const override { return !t.empty() && t[0] == '!'; }
    std::string translate(const std::string& t) const override { return "T:" + t.substr(1); }
    std::string translateName(const std::string& t, std::size_t) const override { return t; }
    // The prefix shows which method wrote a number, so the expected texts reveal the path each
    // argument took.
    std::string formatInt32(std::int32_t v) const override { return "i" + std::to_string(v); }
    std::string formatInt64(std::int64_t v) const override { return "l" + std::to_string(v); }
    std::string formatUInt64(std::uint64_t v) const override { return "u" + std::to_string(v); }
    std::string formatDouble(double) const override { return "d"; }
};

TEST(LocalizedText, TakesTheRecordOfTheLanguage) {
    const Stored stored{{3, "language three"}, {0, "fallback"}};
    EXPECT_EQ(LocalizedText(stored, 3).text(), "language three");
    // Language 5 has no record here, so the language-0 record is used.
    EXPECT_EQ(LocalizedText(stored, 5).text(), "fallback");
    EXPECT_EQ(LocalizedText(stored).text(),
              LocalizedText(stored, me::currentMessageLanguage()).text());
}

TEST(LocalizedText, PlaceholdersTakeTheirValueEverywhere) {
    EXPECT_EQ(text("%a and %a, not %b").argString('a', "x").text(), "x and x, not %b");
    EXPECT_EQ(text("no placeholder").argString('a', "x").text(), "no placeholder");
    // A blank stands between the percent sign and the "s", so this is no placeholder; the percent
    // sign at the end stays as well.
    EXPECT_EQ(text("100% sure, 50%").arg('s', "!").text(), "100% sure, 50%");
    EXPECT_EQ(text("%a%b%").argString('a', "1").argString('b', "2").text(), "12%");
    EXPECT_EQ(text("thread %#").argUInt32('#', 42).text(), "thread 42");
    // A null text counts as empty: the placeholder goes away.
    EXPECT_EQ(text("%a").arg('a', nullptr).text(), "");
}

// Values go in against the stored template, so an inserted "%x" is never replaced later.
TEST(LocalizedText, InsertedValuesAreNotSearchedAgain) {
    // The inserted "50%done" itself contains "%d", yet only the template's own "%d" takes the 7.
    EXPECT_EQ(text("%t at %d").argString('t', "50%done").argInt32('d', 7).text(), "50%done at 7");
    EXPECT_EQ(text("%a").argString('a', "%a%a").text(), "%a%a");
    // The first value of a letter wins, as its placeholders are gone once it is given.
    EXPECT_EQ(text("%a").argString('a', "first").argString('a', "second").text(), "first");
}

TEST(LocalizedText, IntegersWithWidthAndMode) {
    // The width is a minimum filled on the left: -5 takes two of four places. A longer number is
    // not cut, as 123456 with width 3 shows below.
    EXPECT_EQ(text("[%v]").argInt32('v', -5, 4, ' ').text(), "[  -5]");
    EXPECT_EQ(text("[%v]").argUInt32('v', 4294967295u).text(), "[4294967295]");
    EXPECT_EQ(text("[%v]").argInt32('v', 123456, 3, '0').text(), "[123456]");
    EXPECT_EQ(text("[%v]").argInt64('v', INT64_MIN).text(), "[-9223372036854775808]");
    EXPECT_EQ(text("[%v]").argUInt64('v', UINT64_MAX).text(), "[18446744073709551615]");
    // Mode 1 writes hexadecimal with all digits of the type, 8 for 32 bits and 16 for 64, so -1
    // shows as its bit pattern.
    EXPECT_EQ(text("[%v]").setFormatMode(1).argInt32('v', -1).text(), "[0xFFFFFFFF]");
    EXPECT_EQ(text("[%v]").setFormatMode(1).argUInt64('v', 42).text(), "[0x000000000000002A]");
    // The prefix and 16 digits make 18 characters, so width 20 adds two dots.
    EXPECT_EQ(text("[%v]").argHex64('v', 255, 20, '.').text(), "[..0x00000000000000FF]");
    EXPECT_EQ(text("[%v]").argInt32('v', 7, 70, '_').text(), "[" + std::string(69, '_') + "7]");
}

TEST(LocalizedText, FloatingPoint) {
    EXPECT_EQ(text("%v").argDouble('v', 0.5).text(), "0.5");
    // The values after the number are the scientific flag, the width, the precision and the fill
    // character. Without a precision, 0.5 stays short, while the scientific form shows six
    // decimals.
    EXPECT_EQ(text("%v").argDouble('v', 2.0, false, 0, 3).text(), "2.000");
    EXPECT_EQ(text("%v").argDouble('v', 1500.0, true).text(), "1.500000e+03");
    EXPECT_EQ(text("%v").argDouble('v', 1500.0, true, 0, 1).text(), "1.5e+03");
    // "0.25" has four characters, so width 6 adds two fill characters.
    EXPECT_EQ(text("%v").argFloat('v', 0.25f, false, 6, 2, '#').text(), "##0.25");
}

TEST(LocalizedText, CharactersTextsAndDurations) {
    // The last value is a repeat count; zero removes the placeholder and leaves nothing.
    EXPECT_EQ(text("<%c>").argChar('c', '*', 0).text(), "<>");
    EXPECT_EQ(text("<%c>").argChar('c', '*', 3).text(), "<***>");
    // The count is in characters, not bytes: this one takes two bytes in UTF-8.
    EXPECT_EQ(text("<%c>").argWideChar('c', U'\u00e9', 2).text(), "<\u00e9\u00e9>");
    EXPECT_EQ(text("<%w>").argWideString('w', u"gr\u00fc\u00df").text(), "<gr\u00fc\u00df>");
    // The three escaped bytes are the euro sign in UTF-8. The pointer type tells the string class
    // so, as its plain char constructor expects ASCII.
    EXPECT_EQ(text("<%s>")
                  .argFrameworkString('s', juce::String(juce::CharPointer_UTF8("\xe2\x82\xac 5")))
                  .text(),
              "<\u20ac 5>");
    EXPECT_EQ(text("<%t>").argText('t', text("in %x").argInt32('x', 1)).text(), "<in 1>");
    const Stored inner{{0, "stored"}};
    EXPECT_EQ(text("<%s>").argStoredText('s', inner).text(), "<stored>");
    EXPECT_EQ(text("%d").argDuration('d', 4000, true).text(), "4s 0ms");
}

TEST(LocalizedText, WideTextFollowsTheNarrowText) {
    LocalizedText t = text("caf\u00e9 %n");
    EXPECT_EQ(t.wideText(), u"caf\u00e9 %n");
    t.argInt32('n', 2);
    // The wide text was already read once above, so this fails if an earlier conversion is kept
    // after a new argument.
    EXPECT_EQ(t.wideText(), u"caf\u00e9 2");
    EXPECT_TRUE(text("").wideText().empty());
}

TEST(LocalizedText, CopiesKeepEverything) {
    LocalizedText original = text("%a %b");
    original.setFormatMode(1).argString('a', "A");
    LocalizedText copy = original;
    // The copy takes the hexadecimal mode along, so 16 becomes 0x00000010, while the original
    // keeps its open "%b".
    copy.argUInt32('b', 16);
    EXPECT_EQ(copy.text(), "A 0x00000010");
    EXPECT_EQ(original.text(), "A %b");
}

TEST(LocalizedText, FromTextIsNeverTranslated) {
    MarkingTranslator translator;
    TranslatorScope scope(&translator);
    // The installed translator would claim this text for its leading "!", and would write the
    // number as "i3".
    LocalizedText t = LocalizedText::fromText("!raw %n");
    EXPECT_FALSE(t.isTranslated());
    EXPECT_EQ(t.argInt32('n', 3).text(), "!raw 3");
}

TEST(LocalizedText, TranslatedTextsLetTheTranslatorWriteNumbers) {
    MarkingTranslator translator;
    TranslatorScope scope(&translator);
    const Stored stored{{0, "!%a %b %c %d %e %f %g"}};
    LocalizedText t(stored, 0);
    EXPECT_TRUE(t.isTranslated());
    // 3000000000 does not fit a signed 32-bit integer, so the unsigned 32-bit value goes through
    // the 64-bit method and gets the prefix "l".
    t.argInt32('a', -1).argUInt32('b', 3000000000u).argInt64('c', 5).argUInt64('d', 6);
    // A given precision or hexadecimal form bypasses the translator: "e" becomes "d", but "f"
    // becomes 1.5. Mode 1 does the same for integers below.
    t.argDouble('e', 1.5).argDouble('f', 1.5, false, 0, 1).argHex64('g', 1);
    EXPECT_EQ(t.text(), "T:i-1 l3000000000 l5 u6 d 1.5 0x0000000000000001");
    EXPECT_EQ(LocalizedText(stored, 0).setFormatMode(1).argInt32('a', 10).text(),
              "T:0x0000000A %b %c %d %e %f %g");
    // The translator is still installed but does not claim this text, so its number is written
    // plainly.
    const Stored plain{{0, "%a"}};
    EXPECT_EQ(LocalizedText(plain, 0).argInt32('a', 10).text(), "10");
}

} // namespace
