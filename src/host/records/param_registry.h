#pragma once

#include "host/records/param_key.h"

#include <cstdint>
#include <map>

namespace me {

class ParamDef;

// Ties each parameter key to the host index its record received at parameter set-up. Index 0 is
// the host's own input, so the first parameter gets index 1. Filled at every set-up and only
// read between set-ups.
class ParamRegistry {
public:
    void clear();
    // Registers the object under the key; unless withoutIndex, the key takes the next index
    // (a key added twice takes two indexes and maps to the second).
    void add(const ParamKey& key, ParamDef* object, bool withoutIndex = false);

    std::int32_t indexOf(const ParamKey& key) const; // -1 when the key has no index
    const ParamKey& keyAt(std::int32_t index) const; // defaultParamKey() when none
    ParamDef* objectOf(const ParamKey& key) const;
    bool contains(const ParamKey& key) const { return objects_.count(key) != 0; }
    std::int32_t count() const { return count_; }
    std::int32_t nextIndex() const { return nextIndex_; }

private:
    std::int32_t count_ = 0;
    std::map<ParamKey, ParamDef*> objects_;
    std::int32_t nextIndex_ = 1;
    std::map<ParamKey, std::int32_t> indexOfKey_;
    std::map<std::int32_t, ParamKey> keyOfIndex_;
};

} // namespace me
