#pragma once

#include "platform/lock.h"
#include "runtime/text/localized_text.h"

#include <cstdint>
#include <list>
#include <set>
#include <string>

namespace me {

// One effect of the product family. Texts are kept in the language current when the catalogue
// was built.
struct EffectDescriptor {
    EffectDescriptor(std::uint32_t id, StoredMessage reportText, StoredMessage displayName,
                     StoredMessage extraText, StoredMessage linkText, std::uint32_t categoryCode,
                     std::uint32_t flagC, std::uint8_t flagA, std::uint8_t flagB,
                     std::uint32_t mode);

    std::uint32_t id;
    std::string reportText;
    std::string displayName;
    std::string categoryName;
    std::uint8_t flagA;
    std::uint8_t flagB; // the renderer asks the host for the output's colour mode
    std::string extraText;
    std::string linkText;
    std::uint32_t flagC; // 0: older rendering conventions
    std::uint32_t mode;  // bit 0 clear: timing group; bit 1: CPU notice; bit 2 clear: output flag 4
};

// The id of the module effect and the default id of the short descriptor form.
inline constexpr std::uint32_t kModuleEffectId = 0x4252374B;  // "K7RB" in memory order
inline constexpr std::uint32_t kDefaultEffectId = 0x444C3358; // "X3LD"

inline constexpr std::size_t kCatalogueSize = 173;

// The 173 records, built on first use.
const EffectDescriptor* effectCatalogue(std::size_t* count);
LocalizedText categoryText(std::uint32_t code);

// The index over the catalogue, answering lookups by id under its own lock.
class EffectCatalogue {
public:
    virtual ~EffectCatalogue() = default;
    static EffectCatalogue& instance();

    const EffectDescriptor* find(std::uint32_t id) const;
    static ScopedLock lock();
    // Takes the catalogue lock into the caller's guard; walk the list while the guard lives.
    const std::list<const EffectDescriptor*>& lockedDescriptors(ScopedLock& guard) const;
    std::size_t idCount() const { return ids_.size(); }

private:
    EffectCatalogue();
    std::list<const EffectDescriptor*> descriptors_;
    std::set<std::uint32_t> ids_;
};

bool isKnownEffectId(std::uint32_t id);

} // namespace me
