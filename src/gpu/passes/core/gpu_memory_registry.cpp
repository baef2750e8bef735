/*
 * Obtains memory blocks from a provider, files them by handle and later gives them back through
 * their own release callbacks. Both allocation methods wrap their provider call in a lambda and
 * share allocateWith, which picks the provider and passes the result to registerBlock. Release
 * goes the other way: takeBlock removes the entry, then the callback runs. The map of blocks is
 * the shared state, and lock_ guards each access to it.
 */
#include "gpu/passes/core/gpu_memory_registry.h"

#include "gpu/passes/core/owned_memory_ref.h"
#include "platform/never_destroyed.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <utility>

namespace me {

GpuMemoryRegistry& GpuMemoryRegistry::instance() {
    // Owning views released at exit still find it.
    static NeverDestroyed<GpuMemoryRegistry> registry;
    return *registry;
}

bool GpuMemoryRegistry::checkProvider() {
    TraceScope scope("MChA");
    if (currentMemoryProvider())
        return true;
    currentErrorContext().report(code::kNoMemoryProvider, kNoDetail, module::kRuntime,
                                 kNoProviderLine, scope);
    return false;
}

template <typename Ask>
bool GpuMemoryRegistry::allocateWith(OwnedMemoryRef& out, std::uint32_t flags, std::int32_t kind,
                                     Ask&& ask) {
    // The old block goes before the new one is requested, so the two are not held at once and a
    // failed allocation does not leave the view on its former memory.
    out.releaseBlock();
    const ErrorScope errors(PendingError::kPropagate);
    ErrorContext& context = currentErrorContext();
    bool registered = false;
    // Bit 0x02 in the flags bypasses the current provider and goes straight to the default one.
    if (!(flags & 0x02) && checkProvider()) {
        registered = registerBlock(out, true, kind, ask(*currentMemoryProvider()));
        // The host's failure is not the caller's: the plug-in's own memory is tried next.
        if (!registered)
            context.clear();
    }
    // The default provider is asked only while no error is pending; an error still standing at
    // this point ends the attempt.
    if (!registered && context.isClear())
        registered = registerBlock(out, false, kind, ask(defaultProvider_));
    return context.isClear() && registered;
}

bool GpuMemoryRegistry::allocate(std::int32_t kind, GpuDevice* device, std::uint64_t size,
                                 std::uint32_t flags, OwnedMemoryRef& out) {
    TraceScope scope("MAAG");
    scope.addUInt64("Sz", size);
    return allocateWith(out, flags, kind, [&](MemoryProvider& provider) {
        return provider.allocateDevice(device, size, flags, kind);
    });
}

bool GpuMemoryRegistry::allocateHost(std::uint64_t size, std::uint32_t flags, OwnedMemoryRef& out) {
    TraceScope scope("MAAH");
    scope.addUInt64("Sz", size);
    return allocateWith(out, flags, kHostMemory, [&](MemoryProvider& provider) {
        return provider.allocateHost(size, flags);
    });
}

bool GpuMemoryRegistry::registerBlock(OwnedMemoryRef& out, bool fromCurrentProvider,
                                      std::int32_t kind, std::unique_ptr<GpuBufferHandle> block) {
    // The handle is the map key, so a block without one cannot be filed and counts as a failed
    // allocation.
    if (!block || !block->handle) {
        out.releaseBlock();
        return false;
    }
    out.bind(block->handle, kind, block->address, block->size, 0, true);
    block->word0 = fromCurrentProvider ? 1 : 0;
    block->kind = kind;
    // The key is read while `block` still owns the object; the move into the map leaves that
    // pointer null.
    void* handle = block->handle;
    const ScopedLock guard = lock_.lock();
    blocks_[handle] = std::move(block);
    return true;
}

bool GpuMemoryRegistry::releaseBlock(void*& handle) {
    // The caller's variable is nulled before anything else, so a second release through it finds
    // null and returns false.
    void* const key = std::exchange(handle, nullptr);
    if (!key)
        return false;
    std::unique_ptr<GpuBufferHandle> block;
    // Lookup and removal happen under one lock, so when two threads release the same handle only
    // one gets the block and the callback runs once.
    if (!takeBlock(key, block))
        return false;
    // Outside the lock, and with the callback's failures kept from the caller.
    const ErrorScope errors(PendingError::kDrop);
    // The block is out of the map by now, whatever the callback returns; a block without a
    // callback gives false.
    return block->release && block->release(*block);
}

bool GpuMemoryRegistry::takeBlock(void* handle, std::unique_ptr<GpuBufferHandle>& out) {
    const ScopedLock guard = lock_.lock();
    auto it = blocks_.find(handle);
    if (it == blocks_.end())
        return false;
    out = std::move(it->second);
    blocks_.erase(it);
    return true;
}

bool GpuMemoryRegistry::query(std::uint64_t value, std::uint64_t& out) {
    // Zeroed first, so the caller reads 0 when a check below ends the query early.
    out = 0;
    if (!currentErrorContext().isClear() || !checkProvider())
        return false;
    return currentMemoryProvider()->query(value, out);
}

std::size_t GpuMemoryRegistry::blockCount() const {
    const ScopedLock guard = lock_.lock();
    return blocks_.size();
}

} // namespace me
