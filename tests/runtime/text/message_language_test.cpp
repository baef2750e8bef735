#include "runtime/text/message_language.h"

#include <gtest/gtest.h>

namespace {

// The language values are set once per process, so one test walks through their life.
TEST(MessageLanguage, SetOnceAndReadAsAnIndex) {
    EXPECT_EQ(me::detectedLanguage(), 0);
    EXPECT_EQ(me::currentLanguage(), 1);
    EXPECT_EQ(me::currentMessageLanguage(), 0);

    me::detectHostLanguage("fr_FR");
    EXPECT_EQ(me::detectedLanguage(), 2);
    me::detectHostLanguage("en_US"); // too late: detection happens once
    EXPECT_EQ(me::detectedLanguage(), 2);
    EXPECT_EQ(me::currentLanguage(), 1);
    EXPECT_EQ(me::currentMessageLanguage(), 0);

    me::setMessageLanguage(4);
    me::setMessageLanguage(9);
    EXPECT_EQ(me::currentLanguage(), 4);
    EXPECT_EQ(me::currentMessageLanguage(), 3);
}

} // namespace
