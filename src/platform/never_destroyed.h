#pragma once

#include <new>
#include <utility>

namespace me {

// A process-lifetime object that is never destroyed and lives in the static storage of the
// library, not on the heap. Declare it as a function-local static:
//
//     static NeverDestroyed<Mutex> lock;
//     return *lock;
//
// Never destroyed, because code still runs after the library's static objects are destroyed:
// other objects' destructors, detached threads and exit handlers may still take a lock or trace.
// In static storage, because a host may unload the library and load it again: the library's
// storage goes with it, so each unload returns the object, where a heap copy would stay behind
// once per load. What the object itself allocates is not returned, so an object kept this way
// must hold no heap memory while no call of the host is in flight.
template <typename T>
class NeverDestroyed {
public:
    template <typename... Args>
    explicit NeverDestroyed(Args&&... args) {
        ::new (static_cast<void*>(storage_)) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T& operator*() { return get(); }
    T* operator->() { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace me
