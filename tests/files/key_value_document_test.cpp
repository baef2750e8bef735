/*
 * Exercises a JSON-backed document of named values: typed getters and setters, writing to text or
 * file, and the strict reader behind readFile(), parseText() and parseBytes(). Getters return an
 * empty optional when a key is missing or holds another kind, and count the reason in a
 * KeyValueProblemFlags object attached beforehand. Documents are handles to a shared object, so
 * copies and nested documents see each other's changes. File tests work in a temporary directory
 * of their own.
 */
#include "files/json_reader.h"
#include "files/key_value_document.h"
#include "test_support.h"

#include <cmath>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace me {
namespace {

juce::File fileAt(const std::filesystem::path& path) {
    return juce::File(juce::String::fromUTF8(path.c_str()));
}

// Holds one key of each kind. "wide" is 511, more than a byte holds, and "big" is 2 to the 40th,
// more than an int holds, so the getters' narrowing can be tested.
KeyValueDocument sampleDocument() {
    KeyValueDocument doc;
    doc.setInt("int", 2);
    doc.setInt("wide", 0x1FF);
    doc.setInt64("big", std::int64_t{1} << 40);
    doc.setFloat("float", 2.5f);
    doc.setBool("bool", true);
    doc.setString("text", std::string("grüße"));
    KeyValueDocument nested;
    nested.setInt("inner", 7);
    doc.setObject("object", nested);
    return doc;
}

TEST(KeyValueDocument, GettersAcceptOnlyTheirKinds) {
    const KeyValueDocument doc = sampleDocument();
    KeyValueProblemFlags flags;
    KeyValueDocument reader = doc;
    reader.setProblemFlags(&flags);

    EXPECT_EQ(reader.getFloat("int"), std::nullopt) << "an integer is not a float";
    EXPECT_EQ(flags.wrongKind, 1);
    EXPECT_EQ(flags.missing, 0);

    EXPECT_EQ(reader.getInt("int"), 2);
    // A value beyond 32 bits is refused and not cut down, whereas getInt64 accepts a small integer
    // as well.
    EXPECT_EQ(reader.getInt("big"), std::nullopt);
    EXPECT_EQ(reader.getInt64("int"), 2);
    EXPECT_EQ(reader.getInt64("big"), std::int64_t{1} << 40);
    // getByte differs from getInt in that it keeps the low eight bits: 0x1FF reads as 0xFF.
    EXPECT_EQ(reader.getByte("wide"), 0xFF);
    EXPECT_EQ(reader.getFloat("float"), 2.5f);
    EXPECT_EQ(reader.getBool("bool"), true);
    EXPECT_EQ(reader.getBool("text", KeyPresence::kOptional), std::nullopt)
        << "optional does not excuse a wrong kind";
    EXPECT_EQ(reader.getStdString("text"), "grüße");
    EXPECT_EQ(reader.getValueText("object"), "{\"inner\": 7}");
}

TEST(KeyValueDocument, EveryIntReadsBackAsAnInt) {
    KeyValueDocument doc;
    doc.setInt("least", std::numeric_limits<std::int32_t>::min());
    doc.setInt("most", std::numeric_limits<std::int32_t>::max());
    // This is 2147483648, one more than the largest int. The text carries no type, so the reader
    // has to pick the width from the value.
    doc.setInt64("wider", std::int64_t{1} << 31);
    const std::optional<juce::String> text = doc.toText(3, true);
    ASSERT_TRUE(text);
    KeyValueDocument read;
    ASSERT_TRUE(read.parseText(*text));
    KeyValueProblemFlags flags;
    read.setProblemFlags(&flags);
    EXPECT_EQ(read.getInt("least"), std::numeric_limits<std::int32_t>::min());
    EXPECT_EQ(read.getInt("most"), std::numeric_limits<std::int32_t>::max());
    // Checked before the next line, whose failed read raises the count.
    EXPECT_EQ(flags.wrongKind, 0);
    EXPECT_EQ(read.getInt("wider"), std::nullopt) << "beyond 32 bits is the wrong kind";
    EXPECT_EQ(read.getInt64("wider"), std::int64_t{1} << 31);
}

TEST(KeyValueDocument, MissingKeysAndFlagsThatOnlyAccumulate) {
    KeyValueDocument doc = sampleDocument();
    KeyValueProblemFlags flags;
    doc.setProblemFlags(&flags);

    EXPECT_EQ(doc.getInt("absent", KeyPresence::kOptional), std::nullopt);
    EXPECT_EQ(flags.missing, 0) << "a missing optional key is no problem";
    EXPECT_EQ(doc.getInt("absent"), std::nullopt);
    EXPECT_EQ(flags.missing, 1);

    EXPECT_EQ(doc.getBool("int"), std::nullopt);
    EXPECT_EQ(doc.getInt("int"), 2);
    EXPECT_EQ(flags.missing, 1);
    EXPECT_EQ(flags.wrongKind, 1) << "a later good read clears nothing";
}

TEST(KeyValueDocument, ObjectsAreSharedAndEmptyOnesStoreVoid) {
    KeyValueDocument doc = sampleDocument();
    std::optional<KeyValueDocument> nested = doc.getObject("object");
    ASSERT_TRUE(nested);
    // The change is made through the handle and looked up through the parent, which was not set
    // again.
    nested->setInt("added", 1);
    EXPECT_EQ(doc.getObject("object")->getInt("added"), 1)
        << "a nested document shares its parent's object";

    // Copying a document copies the handle: the key set on doc afterwards shows up even in the
    // const copy.
    const KeyValueDocument copy = doc;
    doc.setInt("later", 3);
    EXPECT_EQ(copy.getInt("later"), 3);

    // Setting an invalid document leaves a void under the key, and reading that counts as missing,
    // not as a wrong kind.
    doc.setObject("object", KeyValueDocument::invalid());
    KeyValueProblemFlags flags;
    doc.setProblemFlags(&flags);
    EXPECT_EQ(doc.getObject("object"), std::nullopt);
    EXPECT_EQ(flags.missing, 1);

    doc.setObjectList("list", {sampleDocument(), KeyValueDocument::invalid()});
    const std::optional<std::vector<KeyValueDocument>> list = doc.getObjectList("list");
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_TRUE((*list)[0].isValid());
    // An invalid entry keeps its place in the list, so the positions of the others do not shift.
    EXPECT_FALSE((*list)[1].isValid());
}

TEST(KeyValueDocument, KeysKeepTheOrderOfFirstSetting) {
    KeyValueDocument doc;
    doc.setInt("b", 1);
    doc.setInt("a", 2);
    // Setting "b" again changes its value but not its place before "a".
    doc.setInt("b", 3);
    EXPECT_EQ(doc.keys(), (std::vector<juce::String>{"b", "a"}));
    EXPECT_EQ(doc.findKey("a"), "a");
    doc.remove("a");
    EXPECT_EQ(doc.findKey("a"), std::nullopt);

    // An invalid document has no object to hold values: setting does nothing, reading finds
    // nothing, and it turns into neither text nor a file.
    KeyValueDocument invalid = KeyValueDocument::invalid();
    invalid.setInt("x", 1);
    EXPECT_TRUE(invalid.keys().empty());
    EXPECT_EQ(invalid.getInt("x", KeyPresence::kOptional), std::nullopt);
    EXPECT_EQ(invalid.toText(3, true), std::nullopt);
    EXPECT_FALSE(invalid.writeFile(juce::File("/nonexistent/never"), 3, true));
}

TEST(KeyValueDocument, WritesRoundedValuesAndReadsThemBack) {
    const test::TempDir dir;
    const juce::File file = fileAt(dir.path() / "doc.json");
    KeyValueDocument doc = sampleDocument();
    doc.setFloat("pi", 3.14159265f);
    doc.setFloat("whole", 2.0f);
    doc.setList("list", juce::Array<juce::var>{1.23456789, 2, "x"});
    // The 3 is the number of decimal places and false asks for several lines. 3.14159265 is
    // written as 3.142 and 1.23456789 as 1.235.
    ASSERT_TRUE(doc.writeFile(file, 3, false));

    const juce::String written = file.loadFileAsString();
    EXPECT_TRUE(written.contains("3.142"));
    EXPECT_FALSE(written.contains("3.1415"));
    EXPECT_TRUE(written.contains("1.235"));
    EXPECT_TRUE(written.contains("\n"));
    EXPECT_NE(static_cast<unsigned char>(written.toRawUTF8()[0]), 0xEF) << "no byte-order mark";

    KeyValueDocument read;
    ASSERT_TRUE(read.readFile(file));
    EXPECT_EQ(read.keys(), doc.keys());
    // The value read is the rounded one, so a write loses precision by design of the format, while
    // doc itself keeps all its digits.
    EXPECT_EQ(read.getFloat("pi"), 3.142f);
    EXPECT_EQ(read.getFloat("whole"), 2.0f) << "a whole double stays a double";
    EXPECT_EQ(read.getStdString("text"), "grüße");
    EXPECT_EQ(doc.getValueText("list"), "[1.23457, 2, \"x\"]") << "five places for value texts";

    const std::optional<juce::String> oneLine = doc.toText(3, true);
    ASSERT_TRUE(oneLine);
    EXPECT_FALSE(oneLine->containsAnyOf("\r\n"));
    EXPECT_EQ(doc.getFloat("pi"), 3.14159265f) << "rounding for the text leaves the document alone";
}

TEST(KeyValueDocument, EveryCodePointAndNonFiniteNumberSurvivesAWrite) {
    const test::TempDir dir;
    const juce::File file = fileAt(dir.path() / "texts.json");
    // U+1F600 and U+10FFFF need four bytes in UTF-8 and two units in UTF-16; \a has no
    // short escape in JSON.
    const std::string texts[] = {"\xF0\x9F\x98\x80", "\xF4\x8F\xBF\xBF", "a\"b\\c\td\ne\a\x01\x7F",
                                 "\xC3\xA9t\xC3\xA9"};
    KeyValueDocument doc;
    for (std::size_t i = 0; i < std::size(texts); ++i)
        doc.setString(("text" + std::to_string(i)).c_str(), texts[i]);
    // Keys go through the same encoding as texts, so one of them needs four bytes as well.
    doc.setString("\xF0\x9F\x98\x80 key", "x");
    doc.setFloat("nan", std::numeric_limits<float>::quiet_NaN());
    doc.setFloat("inf", std::numeric_limits<float>::infinity());
    doc.setFloat("minus inf", -std::numeric_limits<float>::infinity());
    ASSERT_TRUE(doc.writeFile(file, 3, false));

    const std::string bytes = file.loadFileAsString().toStdString();
    EXPECT_NE(bytes.find("\xF0\x9F\x98\x80"), std::string::npos) << "written as UTF-8";
    // Surrogates run from U+D800 to U+DFFF, so an escape for any of them would begin with these
    // three characters.
    EXPECT_EQ(bytes.find("\\ud"), std::string::npos) << "no surrogate escapes";

    KeyValueDocument read;
    ASSERT_TRUE(read.readFile(file)) << bytes;
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(read.getStdString(("text" + std::to_string(i)).c_str()), texts[i]) << i;
    EXPECT_EQ(read.getStdString("\xF0\x9F\x98\x80 key"), "x");
    // JSON has no number for these: they come back as what they were, never as a missing key.
    EXPECT_TRUE(std::isnan(read.getFloat("nan").value_or(0)));
    EXPECT_EQ(read.getFloat("inf"), std::numeric_limits<float>::infinity());
    EXPECT_EQ(read.getFloat("minus inf"), -std::numeric_limits<float>::infinity());
}

TEST(KeyValueDocument, OnlyStrictJsonWithAnObjectAtTheTopLevelReads) {
    const test::TempDir dir;
    struct Case {
        const char* name;
        std::string content;
        bool readable;
    };
    // The object is the first level and the brackets supply the others: nested(3) is {"a": [[]]}.
    const auto nested = [](std::size_t levels) {
        return "{\"a\": " + std::string(levels - 1, '[') + std::string(levels - 1, ']') + "}";
    };
    // Counts distinct names. keys(3) has k0, k1 and k2, and the k0 inside each inner object adds
    // nothing.
    const auto keys = [](std::size_t count) {
        std::string text = "{\"k0\": 0";
        for (std::size_t i = 1; i < count; ++i)
            text += ", \"k" + std::to_string(i) + "\": {\"k0\": 0}"; // repeats count once
        return text + "}";
    };
    // For example, values(4) is {"a": [0,0]}: one object, one list and two numbers.
    const auto values = [](std::size_t count) {
        std::string text = "{\"a\": [0"; // the object, the list and count - 2 elements
        for (std::size_t i = 3; i < count; ++i)
            text += ",0";
        return text + "]}";
    };
    // Passed an earlier guard in front of a parser that took a quote after '-' as a digit.
    const std::string guardBypass = "{\"a\":-',\"b\":" + std::string(200 * 1024, '[');
    // The length is given because the text begins with a zero byte, at which a plain C string
    // would end.
    const std::string binary("\x00\xFF\xFE{\x80\xC3\x28\x00\"a\":1}", 14);
    // Each limit appears twice, once exactly reached and once exceeded by one. The integer cases
    // sit on the edges of 64 bits: 9223372036854775808 is too wide as a positive number but
    // allowed after a minus. A number with a point is a double and may have more digits. A key may
    // recur in a nested object, but not within the same one.
    const Case cases[] = {
        {"object", "{\"a\": 1}", true},
        {"list", "[{\"a\": 1}]", false},
        {"number", "42", false},
        {"null", "null", false},
        {"empty", "", false},
        {"truncated", "{\"a\": {\"b\": [1, 2", false},
        {"binary", binary, false},
        {"guard bypass", guardBypass, false},
        {"trailing minus", "{\"a\": -", false},
        {"minus before a point", "{\"a\": -.123}", false},
        {"minus before a letter", "{\"a\": -a}", false},
        {"single quotes", "{\"a\": 'x'}", false},
        {"byte-order mark alone", "\xEF\xBB\xBF", false},
        {"byte-order mark first", "\xEF\xBB\xBF{\"a\": 1}", true},
        {"malformed UTF-8 in a text", "{\"a\": \"\x80\"}", false},
        {"lone surrogate", "{\"a\": \"\\ud800\"}", false},
        {"U+0000 in a text", "{\"a\": \"x\\u0000y\"}", false},
        {"empty key", "{\"\": 1}", false},
        {"repeated key", "{\"a\": 1, \"b\": {\"a\": 2}, \"a\": 3}", false},
        {"deepest nesting", nested(kMaxJsonNesting), true},
        {"nesting too deep", nested(kMaxJsonNesting + 1), false},
        {"most values", values(kMaxJsonValues), true},
        {"too many values", values(kMaxJsonValues + 1), false},
        {"most keys", keys(kMaxJsonKeys), true},
        {"too many keys", keys(kMaxJsonKeys + 1), false},
        {"widest integer", "{\"a\": [9223372036854775807, -9223372036854775808]}", true},
        {"integer too wide", "{\"a\": 9223372036854775808}", false},
        {"negative too wide", "{\"a\": [1, -99999999999999999999]}", false},
        {"wide double", "{\"a\": 123456789012345678901.5}", true},
        {"long exponent", "{\"a\": 1.5e0000000000000300}", true},
        {"exponent too wide", "{\"a\": 1e99999999999}", false},
        {"digits in text", "{\"a\": \"99999999999999999999999\"}", true},
    };
    for (const Case& c : cases) {
        const auto path = dir.path() / "case.json";
        // The temporary stream closes at the end of this statement, so the whole content is in the
        // file before it is read. Each round overwrites the file of the one before.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << c.content;
        KeyValueDocument doc;
        EXPECT_EQ(doc.readFile(fileAt(path)), c.readable) << c.name;
        EXPECT_EQ(doc.isValid(), c.readable) << c.name;
        // The same bytes go through parseBytes() too, so that file and memory input follow the
        // same rules.
        KeyValueDocument parsed;
        EXPECT_EQ(parsed.parseBytes(c.content), c.readable) << c.name;
    }

    KeyValueDocument doc;
    EXPECT_FALSE(doc.readFile(fileAt(dir.path() / "missing.json")));
    // A directory exists but is no file to read, so it fails like a missing one.
    EXPECT_FALSE(doc.readFile(fileAt(dir.path())));

    const auto widest = dir.path() / "widest.json";
    std::ofstream(widest) << "{\"a\": 9223372036854775807, \"b\": 1.5e+300}";
    ASSERT_TRUE(doc.readFile(fileAt(widest)));
    EXPECT_EQ(doc.getInt64("a"), std::numeric_limits<std::int64_t>::max());

    const auto huge = dir.path() / "huge.json";
    std::ofstream(huge) << "{}";
    // Grows the file to one byte over the limit without having to write that much content.
    std::filesystem::resize_file(huge, KeyValueDocument::kMaxFileBytes + 1);
    EXPECT_FALSE(doc.readFile(fileAt(huge)));
}

TEST(KeyValueDocument, ManyKeysReadInTheirTextOrder) {
    // The object is filled past JUCE's own lookups, so this checks that the keys still find
    // their values and come out in order.
    std::string text = "{";
    std::vector<juce::String> expected;
    for (int i = 0; i < 4000; ++i) {
        // 7919 and 4000 share no factor, so i * 7919 % 4000 takes each value from 0 to 3999 once,
        // in scrambled order. i = 1 gives 7919 - 4000 = 3919, which is why k3919 holds 1 below.
        const std::string key = "k" + std::to_string((i * 7919) % 4000);
        text += (i ? ",\"" : "\"") + key + "\":" + std::to_string(i);
        expected.push_back(key);
    }
    // The inner k0 repeats an outer name and must not be mistaken for it: outside it is 0, inside
    // it is true.
    text += ",\"nested\":{\"k0\":true}}";
    expected.push_back("nested");
    KeyValueDocument doc;
    ASSERT_TRUE(doc.parseBytes(text));
    EXPECT_EQ(doc.keys(), expected);
    EXPECT_EQ(doc.getInt("k3919"), 1);
    EXPECT_EQ(doc.getInt("k0"), 0);
    EXPECT_EQ(doc.getObject("nested")->getBool("k0"), true);
    // The key came from the parser and not from a setter, yet must be found and replaced instead
    // of being added a second time.
    doc.setInt("k3919", -1);
    EXPECT_EQ(doc.getInt("k3919"), -1);
    EXPECT_EQ(doc.keys().size(), expected.size()) << "setting a read key replaces its value";
}

TEST(KeyValueDocument, FifoIsUnreadableWithoutWaiting) {
    const test::TempDir dir;
    const auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Opening a FIFO for reading normally blocks until a writer opens it. The read runs on another
    // thread so that a blocked one shows as a failure after ten seconds and does not hang the
    // test.
    auto reading = std::async(std::launch::async, [&] {
        KeyValueDocument doc;
        return doc.readFile(fileAt(fifo));
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        ADD_FAILURE() << "the read waits for a writer";
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK)); // lets the stuck reader go
    }
    EXPECT_FALSE(reading.get());
}

// Sets TZ for the life of the object.
class TimeZone {
public:
    // Copies the old value before setenv, which may invalidate the pointer from getenv. tzset
    // makes the C library take up the new zone. The environment belongs to the whole process, so
    // other threads see the change too.
    explicit TimeZone(const char* zone) {
        if (const char* old = std::getenv("TZ"))
            old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~TimeZone() {
        if (old_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", old_.c_str(), 1);
        // Needed here again, or the C library would go on using the zone that was just removed.
        tzset();
    }

private:
    // Value of TZ to put back; empty when there was none.
    std::string old_;
};

TEST(KeyValueDocument, TimesRoundTripToTheSecondInAnyZone) {
    // Berlin is two hours ahead of UTC in summer and one in winter, so using local time by mistake
    // would show. The summer time reads 12:05:09 in the file although clocks there say 14:05:09.
    const TimeZone berlin("Europe/Berlin");
    const test::TempDir dir;
    const juce::File file = fileAt(dir.path() / "times.json");
    // A summer and a winter time, with milliseconds that the text drops.
    const std::int64_t summer = 1719835509123; // 2024-07-01T12:05:09.123Z
    const std::int64_t winter = 1704067199999; // 2023-12-31T23:59:59.999Z
    KeyValueDocument doc;
    doc.setTime("summer", summer);
    doc.setTime("winter", winter);
    // With true as the last argument the time is stored as a plain number of milliseconds, which
    // keeps the 123 that the text form drops.
    doc.setTime("number", summer, true);
    doc.setString("bad", "yesterday");
    ASSERT_TRUE(doc.writeFile(file, 3, true));
    EXPECT_TRUE(file.loadFileAsString().contains("2024-07-01T12:05:09"));

    KeyValueDocument read;
    ASSERT_TRUE(read.readFile(file));
    // Dividing and multiplying cuts the milliseconds: 1719835509123 becomes 1719835509000.
    EXPECT_EQ(read.getTime("summer"), summer / 1000 * 1000);
    EXPECT_EQ(read.getTime("winter"), winter / 1000 * 1000);
    EXPECT_EQ(read.getInt64("number"), summer);
    EXPECT_EQ(read.getTime("number"), std::nullopt) << "a number is not a time text";
    // A text that is no time gives 0, whereas an absent key or another kind gives no value.
    EXPECT_EQ(read.getTime("bad"), 0);
    EXPECT_EQ(read.getTime("absent"), std::nullopt);
}

} // namespace
} // namespace me
