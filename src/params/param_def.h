#pragma once

// The base of every effect parameter: its key, definition flags, display name and place in the
// tree of groups. A parameter holds no value of its own: every value, UI flag and name lives in
// the host records of the call (command-entry calls) or the values asked of the host (callback
// calls), and disappears with the call.

#include "host/records/host_param_record.h"
#include "host/records/param_key.h"
#include "params/param_value.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace me {

class CallContext;
class ParamRegistry;

// Definition flags of a parameter.
namespace param_flag {
inline constexpr std::int32_t kHidden = 0x1;         // starts hidden
inline constexpr std::int32_t kDisabled = 0x2;       // starts disabled
inline constexpr std::int32_t kDisplay = 0x4;        // numeric display flag; point option
inline constexpr std::int32_t kChoiceOption = 0x8;   // choice list: UI flag 0x100
inline constexpr std::int32_t kNotSeeded = 0x10;     // no seeded value unless a rule asks
inline constexpr std::int32_t kKeepOnReset = 0x20;   // left out when reset values are applied
inline constexpr std::int32_t kRegisterPoint = 0x40; // point: registered with the owner
inline constexpr std::int32_t kSupervised = 0x80;    // record flag 0x2
inline constexpr std::int32_t kAnimatable = 0x100;   // clear: record flag 0x40
inline constexpr std::int32_t kInternal = 0x200;     // never registered, never sent
} // namespace param_flag

// Kind codes of the parameter classes (the key's kind).
namespace param_kind {
inline constexpr std::uint32_t kGroupStart = 10;
inline constexpr std::uint32_t kGroupEnd = 11;
inline constexpr std::uint32_t kButton = 12;
inline constexpr std::uint32_t kCheckbox = 13;
inline constexpr std::uint32_t kChoiceList = 14;
inline constexpr std::uint32_t kFloat = 15;
inline constexpr std::uint32_t kWholeFloat = 16;
inline constexpr std::uint32_t kLayerInput = 18;
inline constexpr std::uint32_t kPoint = 19;
inline constexpr std::uint32_t kSeedSection = 21;
inline constexpr std::uint32_t kHostData = 23;
} // namespace param_kind

// What a value source is given for one seeded value.
struct CallbackArgs {
    std::int32_t seedMinusOne = 0;
    float normalisedSeed = 0.0f; // (seed - 1) / kSeedNormaliser
    std::int32_t index = 0;      // the parameter's key index
    const ParamKey* sectionKey = nullptr;
};
inline constexpr float kSeedNormaliser = 99999.0f;

using ValueSource = std::function<ParamValue(CallContext&, const CallbackArgs&)>;

class ParamDef {
public:
    ParamDef(const ParamDef&) = delete;
    ParamDef& operator=(const ParamDef&) = delete;
    virtual ~ParamDef() = default;

    const ParamKey& key() const { return key_; }
    std::int32_t flags() const { return flags_; }
    const std::string& name() const { return name_; }
    bool isInternal() const { return internal_; }
    ParamDef* parent() const { return parent_; }
    const std::vector<ParamDef*>& children() const { return children_; }
    ParamRegistry* registry() const { return registry_; }
    // False for containers that send only their children (the root, sections): the UI rules
    // pass over them, and their show, hide, enable and disable reach only their children.
    bool hasOwnRecord() const { return ownRecord_; }
    bool isDescendantOf(const ParamDef& ancestor) const;

    // Lists this parameter in the parent's children (once, however often the layout is defined)
    // and takes the parent's registry, for its descendants too.
    void attachToParent(ParamDef& parent);

    // The host index of this call's registry, -1 when unregistered or internal.
    std::int32_t hostIndex() const;

    // Parameters whose seeded values follow this one, and where this one's comes from.
    const std::vector<ParamDef*>& linked() const { return linked_; }
    void addLinked(ParamDef& follower) { linked_.push_back(&follower); }
    const ValueSource& valueSource() const { return valueSource_; }
    void setValueSource(ValueSource source);
    // True: seeded values come from the class's own random range, not the value source.
    bool ownRange() const { return ownRange_; }

    // UI state in the record of a command-entry call (the copy when there is one); false for
    // internal and unregistered parameters, record-less containers and callback calls.
    bool isEnabled(CallContext& context) const;
    bool isVisible(CallContext& context) const;

    // Shows text as this parameter's name in the call's record (command-entry calls of a
    // parameter with a record of its own).
    void setDisplayName(CallContext& context, std::string_view text) const;

    // What a change of the enabled state does to the record's name: nothing, or show the fixed
    // "not available" text while disabled and the parameter's own name again once enabled.
    enum class NameOnToggle { kKeep, kShowAvailability };

    // Changes this parameter's own record, then every child's (their names kept).
    virtual void setEnabled(CallContext& context, bool enabled, NameOnToggle name);
    virtual void setVisible(CallContext& context, bool visible);
    virtual void applySeededValue(CallContext& context, std::int32_t seed, const ParamValue& value);
    virtual void applyDefault(CallContext& context);
    virtual void applyResetValue(CallContext& context);
    // Registers the key and appends this parameter's records (parameter set-up).
    virtual void addToHost(CallContext& context) = 0;

protected:
    ParamDef() = default;
    // key with its kind replaced by the class's; a null parent leaves the parameter detached.
    void init(const ParamKey& key, std::uint32_t kind, std::int32_t flags, std::string_view name,
              ParamDef* parent);
    void setOwnRecord(bool own) { ownRecord_ = own; }
    void setRegistry(ParamRegistry* registry) { registry_ = registry; }
    void setOwnRange(bool own) { ownRange_ = own; }

    // A command-entry call of a parameter that the host knows: the record index, else -1.
    std::int32_t commandIndex(CallContext& context) const;
    // The call's copy of this parameter's record for writing; null outside command-entry calls
    // and for internal or unregistered parameters.
    HostParamRecord* writableRecord(CallContext& context) const;
    // Registers key (taking the next index unless withoutIndex) for this object.
    void registerKey(const ParamKey& key, bool withoutIndex = false);
    // Registers key and appends its record of the given host type.
    HostParamRecord& addRecord(CallContext& context, std::int32_t type, const ParamKey& key);
    // Runs addToHost of every child in order.
    void addChildrenToHost(CallContext& context);

private:
    void adoptRegistry(ParamRegistry* registry);
    void setOwnEnabled(CallContext& context, bool enabled, NameOnToggle name);
    void setOwnVisible(CallContext& context, bool visible);

    ParamRegistry* registry_ = nullptr;
    ParamDef* parent_ = nullptr;
    std::vector<ParamDef*> children_;
    ParamKey key_;
    std::int32_t flags_ = 0;
    std::string name_;
    bool internal_ = false;
    bool ownRecord_ = true;
    std::vector<ParamDef*> linked_;
    ValueSource valueSource_;
    bool ownRange_ = false;
};

// True for the parameter set-up command: the only call in which seeded ranges may change.
bool isParamSetup(CallContext& context);
// The call context that the calling thread serves, for code that is given none (a layout built
// during parameter set-up); the internal context outside host calls.
CallContext& threadCallContext();

// A record name as the host shows it: translated with a limit of 32 and cut to 31 bytes.
void setRecordName(HostParamRecord& record, std::string_view name);

// The root of an effect's parameter tree: registered without an index, it sends only its
// children. Its key is defaultParamKey().
class ParamRoot final : public ParamDef {
public:
    explicit ParamRoot(ParamRegistry& registry);
    void addToHost(CallContext& context) override;
};

// A byte set when a change is noticed and taken by whoever acts on it.
class ParamChangeFlag {
public:
    [[nodiscard]] bool get() const { return flag_.load() != 0; }
    bool take() { return flag_.exchange(0) != 0; }
    // Without a context: only the byte. In a writable call: nothing, the change goes back with
    // the call. Otherwise the byte, and the host is asked to refresh its controls (command-entry
    // calls with an output record only).
    void mark(CallContext* context = nullptr);

private:
    std::atomic<std::uint8_t> flag_{0};
};

} // namespace me
