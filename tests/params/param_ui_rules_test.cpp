/*
 * Checks how the rules of a ParamUiRules table become visibility, enabling and names in the host's
 * records. The fixture defines a small tree, sends it to the host and activates the table, in that
 * order. A test then sets rules and calls updateUi, which lets the effect run the tables built
 * over it and writes the changes back, so record flags are read after that. Setting a rule again
 * replaces the earlier one, which lets a test change one rule and update a second time.
 */
#include "effects/effect_instance.h"
#include "param_fixture.h"
#include "params/param_kinds.h"
#include "params/param_ui_rules.h"
#include "runtime/text/message_translator.h"

namespace me::test {
namespace {

using namespace abi::param;
using namespace ui_state;

// A container without a record of its own, like a seed section.
class Recordless : public ParamDef {
public:
    // Clearing the own-record mark tells the rest of the code that there are no host flags to read
    // for this container.
    void init(ParamDef* parent, const ParamKey& key) {
        ParamDef::init(key, param_kind::kSeedSection, 0, {}, parent);
        setOwnRecord(false);
    }
    // Registers the container's key without sending a record, then lets the children send theirs.
    // Leaving out the second step would keep them from the host.
    void addToHost(CallContext& context) override {
        registerKey(key(), true);
        addChildrenToHost(context);
    }
};

class VersionedEffect : public EffectInstance {
public:
    VersionedEffect() : EffectInstance(abi::memoryOrderCode("TEST")) {}
    Version currentParamVersion(CallContext&) override { return version; }
    // A plain public member, so that a test can move the effect to another version between two
    // updates.
    Version version{3, 0, 0};
};

class UiRulesTest : public ParamTest {
protected:
    UiRulesTest() {
        // The child is a member before its group, so it lies lower in memory.
        group.init(&root, ParamKey(1, "Group", 0), ParamKey(2, "Group end", 0), "Group", false, 0);
        child.init(&group, ParamKey(3, "Child", 0), "Child", false, 0);
        top.init(&root, ParamKey(4, "Top", 0), "Top", false, param_flag::kHidden);
        section.init(&root, ParamKey(5, "Section", 0));
        inSection.init(&section, ParamKey(6, "In section", 0), "In section", false,
                       param_flag::kHidden | param_flag::kDisabled);
        setUpParams();
        rules.activate();
    }
    // The rule ignores version and context and answers fixed flags, so a test's outcome depends on
    // how rules combine and not on what they compute.
    void rule(ParamDef& param, std::int32_t flags) {
        rules.setStateRule(param, [flags](const Version&, CallContext&) { return flags; });
    }
    void updateUi() {
        inCall(abi::command::kUpdateParamUi,
               [&](CallContext& context) { effect.updateParamUi(context); });
    }
    bool visible(const ParamDef& param) { return (uiFlags(param) & kUiHidden) == 0; }
    bool enabled(const ParamDef& param) { return (uiFlags(param) & kUiDisabled) == 0; }

    // Must be declared before the rules, which are built from a reference to it. Members are
    // destroyed in reverse order, so the effect also outlives them.
    VersionedEffect effect;
    ParamUiRules rules{effect};
    CheckboxParam child;
    GroupParam group;
    CheckboxParam top;
    Recordless section;
    CheckboxParam inSection;
};

TEST_F(UiRulesTest, AGroupShownAfterItsHiddenChildDoesNotShowItAgain) {
    // The test proves something only with this memory layout. If rules ran in address order, the
    // child would be hidden first, and the group's kShow, which reaches its descendants, would
    // then show it again.
    ASSERT_LT(static_cast<void*>(&child), static_cast<void*>(&group));
    rule(group, kShow);
    rule(child, kHide);
    updateUi();
    EXPECT_TRUE(visible(group));
    EXPECT_FALSE(visible(child));
}

TEST_F(UiRulesTest, AShownParameterInsideAHiddenGroupStaysHidden) {
    rule(group, kHide);
    // The child's own rule asks to be shown, but a hidden ancestor overrules it. The rule stays in
    // the table, so the child appears as soon as the group does.
    rule(child, kShow);
    updateUi();
    EXPECT_FALSE(visible(group));
    EXPECT_FALSE(visible(child));
    // Once the group shows again, so does the child.
    rule(group, kShow);
    updateUi();
    EXPECT_TRUE(visible(child));
}

TEST_F(UiRulesTest, TheRootAndRecordlessContainersDoNotBlock) {
    // Both checkboxes were defined hidden, and neither the root nor the section has a record with
    // flags. Taking a missing record for a hidden parent would leave these two hidden for good.
    rule(top, kShow);
    rule(inSection, kShow | kEnable);
    updateUi();
    EXPECT_TRUE(visible(top));
    EXPECT_TRUE(visible(inSection));
    EXPECT_TRUE(enabled(inSection));
}

TEST_F(UiRulesTest, DisablingRenamesAndEnablingRestoresTheName) {
    rule(child, kDisableRenamed);
    updateUi();
    EXPECT_FALSE(enabled(child));
    EXPECT_EQ(recordName(child), "(not available)");
    rule(child, kEnable); // keeps the record's name
    updateUi();
    EXPECT_TRUE(enabled(child));
    EXPECT_EQ(recordName(child), "(not available)");
    rule(child, kEnableRenamed);
    updateUi();
    EXPECT_EQ(recordName(child), "Child");
    // 0x80 wins over 0x8, which wins over 0x4.
    rule(child, kDisable | kDisableRenamed | kEnable);
    updateUi();
    EXPECT_FALSE(enabled(child));
    EXPECT_EQ(recordName(child), "(not available)");
}

TEST_F(UiRulesTest, ADisabledGroupKeepsItsChildrenDisabled) {
    rule(group, kDisable);
    rule(child, kEnable);
    updateUi();
    EXPECT_FALSE(enabled(group));
    EXPECT_FALSE(enabled(child));
    rule(group, kEnable);
    updateUi();
    EXPECT_TRUE(enabled(child));
}

TEST_F(UiRulesTest, RulesRunOnlyOnceActiveAndWhenTheHostAcceptsChanges) {
    rule(group, kHide);
    // Built over the same effect but not activated, so the effect reaches this table too, yet its
    // kHide must not take hold.
    ParamUiRules inactive(effect);
    inactive.setStateRule(child, [](const Version&, CallContext&) { return kHide; });
    // The active table is asked directly here, first in a render call and then in a callback.
    // Neither accepts UI changes, so the list of writes has to stay empty.
    inCall(abi::command::kRender, [&](CallContext& context) { rules.update(context); });
    auto gpu = callback();
    rules.update(*gpu);
    EXPECT_TRUE(host.writes().empty());
    updateUi(); // runs both tables: only the active one changes anything
    EXPECT_FALSE(visible(group));
    EXPECT_EQ(host.writes().size(), 2u); // the group and, through it, the child
    // After a parameter change the propagated keys run the rules too.
    rule(group, kShow);
    // Only the child's key is passed, yet the rule of its group runs as well.
    inCall(abi::command::kParamChanged,
           [&](CallContext& context) { effect.paramsPropagated(context, {child.key()}); });
    EXPECT_TRUE(visible(group));
}

TEST_F(UiRulesTest, NameRulesAndFlagsFollowTheVersion) {
    rules.setNameRule(child, [](const Version& version, CallContext&) {
        return version < Version(4, 0, 0) ? std::string(40, 'o') : std::string("New");
    });
    rule(group, kForceSeeded | kHide);
    updateUi();
    // The rule returns forty characters and the record keeps the first 31 of them.
    EXPECT_EQ(recordName(child), std::string(31, 'o'));
    effect.version = Version(4, 0, 0);
    updateUi();
    EXPECT_EQ(recordName(child), "New");

    auto context = call(abi::command::kUpdateParamUi);
    ParamUiRules::FlagCache cache;
    // The child has no state rule of its own, so it takes over the flags of its group. The answers
    // for ancestors go into the cache too, which is how two questions leave four entries.
    EXPECT_EQ(rules.flagsFor(child, effect.version, *context, cache), kForceSeeded | kHide);
    EXPECT_EQ(rules.flagsFor(top, effect.version, *context, cache), 0);
    EXPECT_EQ(cache.size(), 4u); // child, group, top and the root
}

// Knows one name longer than a record holds and answers a short one for it.
class LongNameTranslator final : public MessageTranslator {
public:
    static constexpr const char* kLong = "$$$/Params/ALongerKeyThanRecordsHold=Edge";
    bool has(const std::string& t) const override { return t == kLong; }
    std::string translate(const std::string& t) const override { return t; }
    // Answers the one long name itself and passes the rest to the default translator, so the other
    // names in the tree come out as usual.
    std::string translateName(const std::string& t, std::size_t limit) const override {
        return t == kLong ? "Edge" : defaultMessageTranslator().translateName(t, limit);
    }
    std::string formatInt32(std::int32_t v) const override { return std::to_string(v); }
    std::string formatInt64(std::int64_t v) const override { return std::to_string(v); }
    std::string formatUInt64(std::uint64_t v) const override { return std::to_string(v); }
    std::string formatDouble(double v) const override { return std::to_string(v); }
};

TEST_F(UiRulesTest, NameRulesAreTranslatedBeforeTheyAreCut) {
    LongNameTranslator translator;
    // The slot is shared by the whole program and the translator is a local object, so the
    // previous one has to be put back before this test returns.
    MessageTranslator* previous = messageTranslatorSlot().exchange(&translator);
    rules.setNameRule(child,
                      [](const Version&, CallContext&) { return LongNameTranslator::kLong; });
    // The key has 41 characters. Cut to 31 before translation it would no longer match the one
    // name the translator knows, and the record would show a piece of the key.
    updateUi();
    messageTranslatorSlot().store(previous);
    EXPECT_EQ(recordName(child), "Edge");
}

TEST(UiRulesDecode, EnableAndDisableBitsRankAsSpecified) {
    // Show and hide bits alone decode to nothing. Disabling beats enabling; among disable bits the
    // renaming one wins, and among enable bits the plain one. The last two columns count only
    // where the first is true.
    struct Case {
        std::int32_t flags;
        bool decoded, enabled, rename;
    } cases[] = {
        {0, false, false, false},
        {kShow | kHide, false, false, false},
        {kDisableRenamed | kDisable, true, false, true},
        {kDisable | kEnable, true, false, false},
        {kEnable | kEnableRenamed, true, true, false},
        {kEnableRenamed, true, true, true},
    };
    for (const Case& c : cases) {
        const auto decoded = ParamUiRules::decode(c.flags);
        ASSERT_EQ(decoded.has_value(), c.decoded) << c.flags;
        if (decoded) {
            EXPECT_EQ(decoded->enabled, c.enabled) << c.flags;
            EXPECT_EQ(decoded->rename, c.rename) << c.flags;
        }
    }
}

} // namespace
} // namespace me::test
