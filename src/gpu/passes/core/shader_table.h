#pragma once

#include "gpu/backends/device_key.h"
#include "gpu/backends/devices/output_region.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/shader_bindings.h"
#include "gpu/passes/core/shader_program.h"
#include "platform/lock.h"
#include "runtime/errors/error_ids.h"

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

namespace me {

class GpuDevice;
class ShaderDescriptor;
class TraceScope;
struct PassContext;

// The header that execution writes over the first bytes of every parameter block; the pass's
// own scalars follow it.
struct PassHeader {
    float value;
    std::int32_t width;
    std::int32_t height;
    std::int32_t effectFlag;
    std::int32_t passIndex;
    std::int32_t pixelX;
    std::int32_t pixelY;
};
inline constexpr std::uint64_t kPassHeaderBytes = 28;
static_assert(sizeof(PassHeader) == kPassHeaderBytes);

// An entry's program for one device object. The program is released with the last holder.
struct CompiledShader {
    CompiledShader(std::unique_ptr<ShaderProgram> program, std::weak_ptr<GpuDevice> device)
        : program(std::move(program)), device(std::move(device)) {}
    ~CompiledShader() {
        if (built && program)
            program->release();
    }
    CompiledShader(const CompiledShader&) = delete;
    CompiledShader& operator=(const CompiledShader&) = delete;

    std::unique_ptr<ShaderProgram> program;
    bool built = false;
    // A device re-made under the same key is another device: its program is built again.
    std::weak_ptr<GpuDevice> device;
};

// One kernel slot: the kernel it runs and its programs, one per device, each built on the first
// execution there. Safe to execute from several render threads at once.
class ShaderEntry {
public:
    ShaderEntry() = default;
    ShaderEntry(const ShaderEntry&) = delete;
    ShaderEntry& operator=(const ShaderEntry&) = delete;

    // Fills the block's header, builds the program for the context's device once and launches
    // it over the region; failures land in the calling thread's error context. The block must
    // hold at least the header. Every launch counts as a pass, whatever the back-end did.
    void execute(PassContext& context, void* parameters, std::uint64_t blockSize,
                 std::span<const TextureBinding> textures, std::span<const BufferBinding> buffers,
                 const OutputRegion& region, float value);
    // Reports the first required texture without one (808002); only then looks at the buffers
    // (808003).
    static bool checkBindings(TraceScope& scope, std::span<const TextureBinding> textures,
                              std::span<const BufferBinding> buffers);
    // Builds into an empty slot: true when the slot's program is built. A failed build stays
    // failed until the programs are cleared.
    bool compile(PassContext& context, std::uint64_t options,
                 std::shared_ptr<CompiledShader>& slot);
    // The first required binding, else one process-wide binding without a texture.
    static const TextureBinding& primaryBinding(std::span<const TextureBinding> textures);
    void clearPrograms();

    void setDescriptor(const ShaderDescriptor* kernel) { descriptor_ = kernel; }
    const ShaderDescriptor* descriptor() const { return descriptor_; }
    std::size_t programCount() const;

    static constexpr SourceLine kMissingShaderLine{112};
    static constexpr SourceLine kMissingTextureLine{120};
    static constexpr SourceLine kMissingBufferLine{128};

private:
    std::shared_ptr<CompiledShader> programFor(PassContext& context);

    const ShaderDescriptor* descriptor_ = nullptr;
    // Guards programs_: renders of one instance on two threads share the entry.
    mutable Mutex lock_;
    std::map<DeviceKey, std::shared_ptr<CompiledShader>> programs_;
};

// The renderer's kernel slots, registered once from the group registrations.
class ShaderTable {
public:
    ShaderTable() = default;
    ShaderTable(const ShaderTable&) = delete;
    ShaderTable& operator=(const ShaderTable&) = delete;

    ShaderEntry& entry(int index) { return entries[std::size_t(index)]; }

    // Gives the entry its kernel and lists it; the caller holds the lock.
    void registerEntry(ShaderEntry& target, const ShaderDescriptor* kernel);
    // Drops every registered entry's programs and empties the list; `registered` stays set, so
    // the entries keep their kernels and build again when next executed.
    void releasePrograms();

    std::array<ShaderEntry, kShaderEntryCount> entries;
    Mutex lock;
    bool registered = false;
    std::vector<ShaderEntry*> registeredEntries;
};

} // namespace me
