/*
 * Holds what the parameter classes share: a tree of parameters, each with a key and a name, tied
 * to the host's records through a common registry. init builds the name and attaches to a parent,
 * from which the registry spreads down the tree. At set-up addToHost walks from the root,
 * registering keys and appending records in step. Later calls turn the key into an index, and that
 * into the call's record, where enabled, visible and name changes are made. Lookups that fail give
 * -1, null or false, and the setters then do nothing.
 */
#include "params/param_def.h"

#include "host/call_context.h"
#include "host/records/param_registry.h"
#include "messages/params.h"
#include "runtime/text/localized_text.h"
#include "runtime/text/message_translator.h"
#include "runtime/text/string_helpers.h"
#include "runtime/trace/thread_trace.h"

namespace me {

void ParamDef::init(const ParamKey& key, std::uint32_t kind, std::int32_t flags,
                    std::string_view name, ParamDef* parent) {
    key_ = key.withKind(kind);
    flags_ = flags;
    // Set before attachToParent, which keeps internal parameters out of the parent's list.
    internal_ = (flags & param_flag::kInternal) != 0;
    name_ = internal_ ? LocalizedText(msg::kParamInternalPrefix).text() : std::string();
    name_ += name;
    if (parent)
        attachToParent(*parent);
}

void ParamDef::attachToParent(ParamDef& parent) {
    // Internal parameters take the registry as well but are not listed, so attaching does not add
    // them to the walks over children_.
    adoptRegistry(parent.registry_);
    if (internal_ || parent_ == &parent)
        return;
    // Moving to another parent leaves the old list first, so no parameter is sent twice.
    if (parent_)
        std::erase(parent_->children_, this);
    parent.children_.push_back(this);
    parent_ = &parent;
}

// Children defined while this parameter was detached took no registry; without one they would
// send records that take no index, and every later parameter would find the wrong record.
void ParamDef::adoptRegistry(ParamRegistry* registry) {
    registry_ = registry;
    for (ParamDef* child : children_)
        child->adoptRegistry(registry);
}

bool ParamDef::isDescendantOf(const ParamDef& ancestor) const {
    // Starts at the parent, so a parameter is not its own descendant.
    for (const ParamDef* p = parent_; p; p = p->parent_)
        if (p == &ancestor)
            return true;
    return false;
}

std::int32_t ParamDef::hostIndex() const {
    if (internal_ || !registry_)
        return -1;
    return registry_->indexOf(key_);
}

void ParamDef::setValueSource(ValueSource source) {
    valueSource_ = std::move(source);
}

std::int32_t ParamDef::commandIndex(CallContext& context) const {
    if (!context.fromCommandEntry() || !context.isHostCall())
        return -1;
    return hostIndex();
}

HostParamRecord* ParamDef::writableRecord(CallContext& context) const {
    const std::int32_t index = commandIndex(context);
    return index < 0 ? nullptr : context.paramTable().writableRecord(index);
}

bool ParamDef::isEnabled(CallContext& context) const {
    const std::int32_t index = commandIndex(context);
    if (index < 0)
        return false;
    const ParamRecordView record = context.paramTable().record(index);
    return record.valid() &&
           (record.get<std::uint32_t>(abi::param::kUiFlags) & abi::param::kUiDisabled) == 0;
}

bool ParamDef::isVisible(CallContext& context) const {
    const std::int32_t index = commandIndex(context);
    if (index < 0)
        return false;
    const ParamRecordView record = context.paramTable().record(index);
    return record.valid() &&
           (record.get<std::uint32_t>(abi::param::kUiFlags) & abi::param::kUiHidden) == 0;
}

bool isParamSetup(CallContext& context) {
    return context.fromCommandEntry() && context.paramTable().settingUp();
}

CallContext& threadCallContext() {
    if (CallContext* context = currentThreadContext())
        return *context;
    return CallContext::internal();
}

void setRecordName(HostParamRecord& record, std::string_view name) {
    record.setName(messageTranslator().translateName(std::string(utf8Prefix(name, 31)),
                                                     abi::param::kNameSize));
}

void ParamDef::setDisplayName(CallContext& context, std::string_view text) const {
    // Translated whole, as at set-up: a cut text would no longer be the one the translator knows.
    if (HostParamRecord* record = ownRecord_ ? writableRecord(context) : nullptr)
        record->setName(
            messageTranslator().translateName(std::string(text), abi::param::kNameSize));
}

void ParamDef::setOwnEnabled(CallContext& context, bool enabled, NameOnToggle name) {
    HostParamRecord* record = ownRecord_ ? writableRecord(context) : nullptr;
    if (!record)
        return;
    if (name == NameOnToggle::kShowAvailability && !enabled) {
        const std::string text = LocalizedText(msg::kParamNotAvailable).text();
        // An empty text falls back to the parameter's own name, so the label is not blanked.
        setRecordName(*record, text.empty() ? name_ : text);
    } else if (name == NameOnToggle::kShowAvailability) {
        setRecordName(*record, name_);
    }
    // Changes one bit and keeps the others, so a hidden parameter stays hidden when it is enabled.
    const std::uint32_t ui = record->uiFlags();
    record->set<std::uint32_t>(abi::param::kUiFlags, enabled ? ui & ~abi::param::kUiDisabled
                                                             : ui | abi::param::kUiDisabled);
}

void ParamDef::setOwnVisible(CallContext& context, bool visible) {
    HostParamRecord* record = ownRecord_ ? writableRecord(context) : nullptr;
    if (!record)
        return;
    const std::uint32_t ui = record->uiFlags();
    record->set<std::uint32_t>(abi::param::kUiFlags,
                               visible ? ui & ~abi::param::kUiHidden : ui | abi::param::kUiHidden);
}

void ParamDef::setEnabled(CallContext& context, bool enabled, NameOnToggle name) {
    if (internal_)
        return;
    // For a container without a record this does nothing, yet its children are still reached. They
    // get kKeep, so just the parameter named in the call swaps its name.
    setOwnEnabled(context, enabled, name);
    for (ParamDef* child : children_)
        child->setEnabled(context, enabled, NameOnToggle::kKeep);
}

void ParamDef::setVisible(CallContext& context, bool visible) {
    if (internal_)
        return;
    setOwnVisible(context, visible);
    for (ParamDef* child : children_)
        child->setVisible(context, visible);
}

// Classes without a value to set inherit these empty versions.
void ParamDef::applySeededValue(CallContext&, std::int32_t, const ParamValue&) {}
void ParamDef::applyDefault(CallContext&) {}
void ParamDef::applyResetValue(CallContext&) {}

void ParamDef::registerKey(const ParamKey& key, bool withoutIndex) {
    if (registry_)
        registry_->add(key, this, withoutIndex);
}

HostParamRecord& ParamDef::addRecord(CallContext& context, std::int32_t type, const ParamKey& key) {
    // Registration and append go together, since the index the key takes has to match the position
    // of the record.
    registerKey(key);
    return context.paramTable().addRecord(type, key, flags_, name_);
}

void ParamDef::addChildrenToHost(CallContext& context) {
    // The order of attachment decides the order of records in the host.
    for (ParamDef* child : children_)
        child->addToHost(context);
}

ParamRoot::ParamRoot(ParamRegistry& registry) {
    ParamDef::init(defaultParamKey(), 0, 0, {}, nullptr);
    setOwnRecord(false);
    // Children attached later take the registry from here. setRegistry does not pass it on as
    // adoptRegistry does, which suffices as the root has no children yet.
    setRegistry(&registry);
}

void ParamRoot::addToHost(CallContext& context) {
    // The root appends no record, so an index for it would put its children one off.
    registerKey(key(), true);
    addChildrenToHost(context);
}

void ParamChangeFlag::mark(CallContext* context) {
    if (!context) {
        flag_.store(1);
        return;
    }
    if (context->paramTable().writable())
        return;
    // The byte is set before the host is asked to refresh, so code that runs in answer finds it.
    flag_.store(1);
    context->raiseOutputFlag();
}

} // namespace me
