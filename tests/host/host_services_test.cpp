/*
 * Checks what the plug-in exchanges with the host at set-up: translated texts, the packed version,
 * the host application's identity and language, and one service value. Apart from the version
 * packing, the tests build a Host, program or refuse its answers and run the code against it. The
 * installed translator, the version flag and the diagnostic facts are shared state that does not
 * belong to a test's Host, so what one test sets can still be there for the next.
 */
#include "call_contexts.h"
#include "effects/effect_catalogue.h"
#include "error_capture.h"
#include "host/host_application.h"
#include "host/host_translator.h"
#include "registration/release_versions.h"
#include "reports/diagnostic_info.h"
#include "runtime/text/message_language.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;
using test::clearPendingError;
using test::pendingErrorCode;

TEST(HostTranslator, AsksTwiceWithOneSignatureAndBoundsTheText) {
    Host host;
    std::vector<std::pair<bool, std::int32_t>> calls;
    // The first call passes no buffer and only asks for the length; the second has a buffer to
    // fill. This program writes five bytes whatever the limit is, so the buffer has to follow the
    // reported length and not the limit.
    host.program<abi::slot::TranslateName>(
        [&](const char*, char* buffer, std::uint32_t* length, std::int32_t limit) {
            calls.emplace_back(buffer != nullptr, limit);
            if (!buffer) {
                *length = 5;
                return 0;
            }
            std::memcpy(buffer, "Hallo", 5); // fills the whole length, no terminator
            return 0;
        });
    HostTranslator translator(host.table(abi::service::kTranslation.id));
    EXPECT_EQ(translator.translateName("Hello", 32), "Hallo");
    // A limit of 4 counts the terminator, which leaves three characters.
    EXPECT_EQ(translator.translateName("Hello", 4), "Hal");
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], std::make_pair(false, 32));
    EXPECT_EQ(calls[1], std::make_pair(true, 32));

    host.translations["Gain"] = "Verstaerkung";
    EXPECT_TRUE(translator.has("Gain"));
    EXPECT_FALSE(translator.has("Other"));
    EXPECT_EQ(translator.translate("  Gain "), "Verstaerkung");
    EXPECT_EQ(translator.formatInt32(-12), "-12");
    // A host that fills every byte it is offered still leaves the text its terminator.
    host.program<abi::slot::TranslateInt32>([](std::int32_t, char* buffer, std::uint32_t* length) {
        if (buffer)
            std::memset(buffer, 'x', *length);
        else
            *length = 3;
        return 0;
    });
    EXPECT_EQ(translator.formatInt32(7), "xxx");

    host.program<abi::slot::Translate>([](const char*, char*, std::uint32_t*) { return -1; });
    EXPECT_EQ(translator.translate("Gain"), "");
}

TEST(HostTranslator, InstallsOnceAndKeepsTheEarlierTranslatorAlive) {
    MessageTranslator& before = messageTranslator();
    installHostTranslator(nullptr);
    EXPECT_EQ(&messageTranslator(), &before);
    {
        Host host;
        // Replaces the translator in use but must not destroy it: before still refers to the old
        // one and is called further down.
        installHostTranslator(host.basicTable());
        EXPECT_NE(&messageTranslator(), &before);
        EXPECT_NE(dynamic_cast<HostTranslator*>(&messageTranslator()), nullptr);
        MessageTranslator* installed = &messageTranslator();
        // A second installation keeps the same object, so references handed out since the first
        // stay valid.
        installHostTranslator(host.basicTable());
        EXPECT_EQ(&messageTranslator(), installed);
        EXPECT_EQ(before.translateName("abc", 0), "abc"); // the default one still works
        messageTranslatorSlot().store(nullptr);           // the host goes away with this test
    }
}

TEST(HostRegistration, PacksThePluginVersion) {
    // The minor number goes to bit 15, the third number to bit 11 and the fourth to the lowest
    // bits; 0x600 is present in each result.
    EXPECT_EQ(packPluginVersion(Version(1, 2, 3, 4)),
              (1u << 19) | (2u << 15) | (3u << 11) | 0x600 | 4);
    // The major number is split: its low three bits go to bit 19 and the rest to bit 26. 9 is 8 +
    // 1, so both parts are 1. Read the same way, 0x0C118600 has 3 and 2, hence major 3 * 8 + 2 =
    // 26, with minor 3.
    EXPECT_EQ(packPluginVersion(Version(9, 0, 0)), (1u << 26) | (1u << 19) | 0x600);
    EXPECT_EQ(packPluginVersion(kPluginVersion), 0x0C118600u);
}

TEST(HostRegistration, IdentifiesAndChecksTheHostApplication) {
    struct Case {
        const char* code;
        std::uint32_t major, minor;
        std::uint32_t kind;
        std::uint32_t error;
        bool versionFlag;
    };
    const Case cases[] = {
        {"PPro", 10, 4, 0, 71002, false}, {"PPro", 11, 0, 0, 0, false},
        {"AME ", 14, 0, 1, 0, true},      {"Anml", 13, 9, 8, 0, false},
        {"XXXX", 20, 0, 10, 11016, true},
    };
    for (const Case& c : cases) {
        clearPendingError();
        Host host;
        host.application.code = abi::bigEndianCode({c.code[0], c.code[1], c.code[2], c.code[3], 0});
        host.application.major = c.major;
        host.application.minor = c.minor;
        const auto ctx = test::commandContext(host, abi::command::kGlobalSetup);
        HostApplicationInfo info;
        const EffectDescriptor* module = EffectCatalogue::instance().find(kModuleEffectId);
        // Registration succeeds in all rows, even for a host that is too old or unknown; the
        // expected error is checked only after checkHostApplication.
        EXPECT_TRUE(registerWithHost(*ctx, {module->id, module->mode}, true, info));
        EXPECT_EQ(info.kind, c.kind) << c.code;
        EXPECT_EQ(info.version[0], c.major);
        EXPECT_FALSE(info.displayName.empty());
        EXPECT_EQ(hostVersionFlag(), c.versionFlag) << c.code;
        checkHostApplication(info);
        EXPECT_EQ(pendingErrorCode(), c.error) << c.code;
        if (c.error != 0) {
            const ErrorRecord& error = currentErrorContext().top();
            EXPECT_EQ(error.tag, traceTag("PaHC"));
            EXPECT_EQ(error.module, c.error == 71002 ? module::kHostServices : module::kRuntime);
            // For a host that is too old the text must give the version needed, 11.0; for an
            // unknown one it must give the display name.
            EXPECT_NE(error.text.find(c.error == 71002 ? "11.0" : info.displayName.c_str()),
                      std::string::npos)
                << error.text;
        }
    }
    clearPendingError();
}

TEST(HostRegistration, RecordsTheHostForDiagnosticsAndDetectsItsLanguage) {
    Host host;
    // The language text and its terminator take exactly the six bytes of kLanguageSize.
    host.application = {abi::bigEndianCode("AME "), 15, 2, 1, "de_DE"};
    const auto ctx = test::commandContext(host, abi::command::kGlobalSetup);
    const EffectDescriptor* module = EffectCatalogue::instance().find(kModuleEffectId);
    HostApplicationInfo info;
    ASSERT_TRUE(registerWithHost(*ctx, {module->id, module->mode}, true, info));
    const DiagnosticFacts facts = diagnosticInfo().snapshot();
    EXPECT_EQ(facts.hostLanguage, "de_DE");
    EXPECT_EQ(facts.hostApplication, "host: AME ");
    EXPECT_EQ(facts.hostVersion, Version(15, 2, 1).toText());
    EXPECT_EQ(facts.effectReportText, module->reportText);
    EXPECT_NE(detectedLanguage(), 0); // set by the first host that tells its language
}

TEST(HostRegistration, ApplicationCodesBecomeTextSafely) {
    // One byte outside the printable ASCII range turns the whole code into hexadecimal: 0x0A, 0x7F
    // and 0xE9 do, while the tilde, 0x7E, is still text.
    const std::pair<std::uint32_t, const char*> cases[] = {{abi::bigEndianCode("AME "), "AME "},
                                                           {abi::bigEndianCode("Ab~!"), "Ab~!"},
                                                           {0, "0x00000000"},
                                                           {0x50500A6Fu, "0x50500A6F"},
                                                           {0x7F414141u, "0x7F414141"},
                                                           {0x414141E9u, "0x414141E9"}};
    for (const auto& [code, text] : cases)
        EXPECT_EQ(hostApplicationCodeText(code), text) << text;

    // A host that answers no code leaves no NUL bytes in the diagnostic record.
    Host host;
    host.application.code = 0;
    const auto ctx = test::commandContext(host, abi::command::kGlobalSetup);
    HostApplicationInfo info;
    ASSERT_TRUE(registerWithHost(*ctx, {}, true, info));
    EXPECT_EQ(diagnosticInfo().snapshot().hostApplication, "host: 0x00000000");
}

TEST(HostRegistration, Service20FailuresAreDropped) {
    Host host;
    host.refuse(abi::service::kHostValue.id);
    const auto ctx = test::commandContext(host, abi::command::kGlobalSetup);
    EXPECT_EQ(queryService20(*ctx).value, 0);
    EXPECT_EQ(pendingErrorCode(), 0u);
    host.refuse(abi::service::kHostValue.id, false);
    // 1 << 40 has no bits in its lower half, so a value cut to 32 bits would read 0 and look like
    // the failure above.
    host.program<abi::slot::HostValue>([] { return std::int64_t(1) << 40; });
    EXPECT_EQ(queryService20(*ctx).value, std::int64_t(1) << 40);
}

TEST(HostRegistration, LanguageBufferIsAlwaysTerminated) {
    Host host;
    host.program<abi::slot::AppInfo>([](std::uint32_t selector, void* out) {
        // Six bytes of x leave no terminator, so reading them as a string would run past the
        // buffer unless the caller adds its own end.
        if (selector == abi::slot::kAppInfoLanguage)
            std::memset(out, 'x', abi::slot::kLanguageSize); // no terminator at all
        // Only the version query fails; registration must still succeed and leave the version at
        // zero.
        return selector == abi::slot::kAppInfoVersion ? -1 : 0;
    });
    const auto ctx = test::commandContext(host, abi::command::kGlobalSetup);
    HostApplicationInfo info;
    EXPECT_TRUE(registerWithHost(*ctx, {}, true, info));
    EXPECT_EQ(info.version[0], 0u); // a failed version query reads 0.0.0
}

} // namespace
} // namespace me
