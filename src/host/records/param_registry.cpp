/*
 * Three maps tie parameter keys, host indexes and objects together: one leads from key to object,
 * the other two from key to index and back. Lookups use find(), so asking for an unknown key or
 * index adds nothing.
 */
#include "host/records/param_registry.h"

namespace me {

void ParamRegistry::clear() {
    objects_.clear();
    indexOfKey_.clear();
    keyOfIndex_.clear();
    count_ = 0;
    nextIndex_ = 1;
}

void ParamRegistry::add(const ParamKey& key, ParamDef* object, bool withoutIndex) {
    objects_.insert_or_assign(key, object);
    // The object is already stored, so objectOf() and contains() know a key that was given no
    // index.
    if (withoutIndex)
        return;
    // Adding A, B and A again leaves indexes 1 and 3 both leading to A, A leading to 3, and count_
    // at 3.
    keyOfIndex_.insert_or_assign(nextIndex_, key);
    indexOfKey_.insert_or_assign(key, nextIndex_);
    ++nextIndex_;
    ++count_;
}

std::int32_t ParamRegistry::indexOf(const ParamKey& key) const {
    auto it = indexOfKey_.find(key);
    return it == indexOfKey_.end() ? -1 : it->second;
}

const ParamKey& ParamRegistry::keyAt(std::int32_t index) const {
    auto it = keyOfIndex_.find(index);
    return it == keyOfIndex_.end() ? defaultParamKey() : it->second;
}

ParamDef* ParamRegistry::objectOf(const ParamKey& key) const {
    auto it = objects_.find(key);
    return it == objects_.end() ? nullptr : it->second;
}

} // namespace me
