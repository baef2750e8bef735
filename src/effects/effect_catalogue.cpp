/*
 * Indexes the effect descriptors by id for lookups and guarded walks. The index holds pointers
 * into the array returned by effectCatalogue, and that array is complete before the index is, so
 * it is also destroyed later. One process-wide lock guards both find and lockedDescriptors.
 */
#include "effects/effect_catalogue.h"

#include "platform/never_destroyed.h"

namespace me {

// Inside the initialisers the repeated names mean the parameters, so each message is resolved to a
// string here, once.
EffectDescriptor::EffectDescriptor(std::uint32_t id, StoredMessage reportText,
                                   StoredMessage displayName, StoredMessage extraText,
                                   StoredMessage linkText, std::uint32_t categoryCode,
                                   std::uint32_t flagC, std::uint8_t flagA, std::uint8_t flagB,
                                   std::uint32_t mode)
    : id(id), reportText(LocalizedText(reportText).text()),
      displayName(LocalizedText(displayName).text()),
      categoryName(categoryText(categoryCode).text()), flagA(flagA), flagB(flagB),
      extraText(LocalizedText(extraText).text()), linkText(LocalizedText(linkText).text()),
      flagC(flagC), mode(mode) {}

namespace {

Mutex& catalogueLock() {
    static NeverDestroyed<Mutex> lock; // registries use it from their own destructors at exit
    return *lock;
}

} // namespace

EffectCatalogue::EffectCatalogue() {
    std::size_t count = 0;
    const EffectDescriptor* records = effectCatalogue(&count);
    for (std::size_t i = 0; i < count; ++i) {
        descriptors_.push_back(&records[i]);
        ids_.insert(records[i].id);
    }
}

EffectCatalogue& EffectCatalogue::instance() {
    static EffectCatalogue catalogue;
    return catalogue;
}

// The id set rejects unknown ids quickly; the list is walked only for a hit.
const EffectDescriptor* EffectCatalogue::find(std::uint32_t id) const {
    ScopedLock guard = lock();
    if (!ids_.count(id))
        return nullptr;
    for (const EffectDescriptor* descriptor : descriptors_)
        if (descriptor->id == id)
            return descriptor;
    return nullptr;
}

ScopedLock EffectCatalogue::lock() {
    return catalogueLock().lock();
}

// The reference is only protected while the caller's guard holds the lock.
const std::list<const EffectDescriptor*>&
EffectCatalogue::lockedDescriptors(ScopedLock& guard) const {
    guard = lock();
    return descriptors_;
}

// The default id has no catalogue row, so a known id can still give null from find.
bool isKnownEffectId(std::uint32_t id) {
    return id == kDefaultEffectId || EffectCatalogue::instance().find(id) != nullptr;
}

} // namespace me
