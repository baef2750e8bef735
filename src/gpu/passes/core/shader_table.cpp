/*
 * Runs GPU kernels for the passes and keeps their compiled programs. An execution checks the
 * bindings, finds or builds the program for the context's device, writes the pass header into the
 * caller's parameter block and launches. Each entry caches one program slot per device key under
 * its own lock, while the table's lock guards the registered list during a release. Errors go to
 * the current error context, and a pending error stops a program from being built or handed out.
 */
#include "gpu/passes/core/shader_table.h"

#include "gpu/backends/devices/device_texts.h"
#include "gpu/backends/devices/gpu_device.h"
#include "gpu/backends/devices/kernel_source.h"
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/pass_context.h"
#include "gpu/passes/core/texture_handle.h"
#include "runtime/errors/error_codes.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace me {
namespace {

constexpr char kBindingTextSeparator = ':';

std::string memoryKindText(std::int32_t kind) {
    return memoryKindTexts().text(kind);
}

// "0:name:device memory": position, handle name and where the texture lives.
std::string bindingText(std::size_t position, const TextureBinding& binding) {
    std::string text = std::to_string(position);
    text += kBindingTextSeparator;
    const TextureHandle* handle = binding.texture;
    if (handle)
        text += handle->name();
    text += kBindingTextSeparator;
    // A missing handle or texture is reported as kind 0. A null handle at position 2 gives "2::"
    // followed by that kind's text.
    const std::int32_t kind = handle && handle->texture() ? handle->texture()->memoryKind() : 0;
    text += memoryKindText(kind);
    return text;
}

bool holdsTexture(const TextureBinding& binding) {
    return binding.texture && binding.texture->texture();
}

// Overwrites the start of the caller's block, so a parameter struct must reserve its leading bytes
// for the header. A block shorter than the header receives only the header's first bytes, and a
// null block is left alone.
void writeHeader(const PassContext& context, void* parameters, std::uint64_t blockSize,
                 const OutputRegion& region, float value) {
    const PassHeader header{value,
                            region.width,
                            region.height,
                            std::int32_t(context.probeEnabled),
                            context.passCounter,
                            context.probePixel.x,
                            context.probePixel.y};
    if (parameters)
        std::memcpy(parameters, &header, std::min(blockSize, kPassHeaderBytes));
}

} // namespace

const TextureBinding& ShaderEntry::primaryBinding(std::span<const TextureBinding> textures) {
    for (const TextureBinding& binding : textures)
        if (!binding.optional)
            return binding;
    static TextureHandle noTexture;
    static const TextureBinding none{TextureBinding::kRead, &noTexture, true};
    return none;
}

// Reports only the first problem and stops; textures are checked before buffers. Optional bindings
// pass even when empty.
bool ShaderEntry::checkBindings(TraceScope& scope, std::span<const TextureBinding> textures,
                                std::span<const BufferBinding> buffers) {
    for (const TextureBinding& binding : textures) {
        if (!binding.optional && !holdsTexture(binding)) {
            currentErrorContext().report(code::kTextureMissing, kNoDetail, module::kGpuPasses,
                                         kMissingTextureLine, scope);
            return false;
        }
    }
    for (const BufferBinding& binding : buffers) {
        if (!binding.optional && !(binding.memory && binding.memory->blockHandle())) {
            currentErrorContext().report(code::kBufferMissing, kNoDetail, module::kGpuPasses,
                                         kMissingBufferLine, scope);
            return false;
        }
    }
    return true;
}

bool ShaderEntry::compile(PassContext& context, std::uint64_t options,
                          std::shared_ptr<CompiledShader>& slot) {
    // A filled slot answers at once, even after a failed build, so a failing kernel is not rebuilt
    // on every launch. The failure stays until the slot is reset or the programs are cleared.
    if (slot)
        return slot->built;
    TraceScope scope("ShCo");
    scope.addText("ID", descriptor_->path);
    GpuDevice* device = context.device.get();
    std::unique_ptr<ShaderProgram> program;
    if (device && currentErrorContext().isClear())
        program = makeShaderProgram(device->framework, *descriptor_);
    auto compiled = std::make_shared<CompiledShader>(std::move(program), context.device);
    if (compiled->program && currentErrorContext().isClear()) {
        compiled->built =
            compiled->program->build(*device, KernelSource::of(*descriptor_), options);
        // A failed build may leave device objects behind; they are freed now, although the slot
        // keeps the failed record.
        if (!compiled->built)
            compiled->program->release();
    }
    slot = std::move(compiled);
    return slot->built;
}

std::shared_ptr<CompiledShader> ShaderEntry::programFor(PassContext& context) {
    const DeviceKey key = context.device ? context.device->key : DeviceKey{};
    const ScopedLock held = lock_.lock();
    std::shared_ptr<CompiledShader>& slot = programs_[key];
    // A key can match while the device object is a different one. The slot remembers its device
    // weakly, so a program made for a device that is gone or replaced is dropped here and rebuilt
    // for the current one.
    if (slot && slot->device.lock() != context.device)
        slot.reset();
    if (!currentErrorContext().isClear())
        return nullptr;
    // Built under the lock, so two renders never build one entry for one device twice.
    if (!compile(context, 0, slot))
        return nullptr;
    return slot;
}

void ShaderEntry::execute(PassContext& context, void* parameters, std::uint64_t blockSize,
                          std::span<const TextureBinding> textures,
                          std::span<const BufferBinding> buffers, const OutputRegion& region,
                          float value) {
    TraceScope scope("ShEx");
    if (!descriptor_) {
        currentErrorContext().report(code::kShaderMissing, kNoDetail, module::kGpuPasses,
                                     kMissingShaderLine, scope);
        return;
    }
    scope.addText("ID", descriptor_->path);
    if (!checkBindings(scope, textures, buffers))
        return;
    const TextureBinding& primary = primaryBinding(textures);
    // Held through the launch: a release of the table's programs on another thread cannot
    // free the program under it.
    const std::shared_ptr<CompiledShader> compiled = programFor(context);
    if (!compiled)
        return;
    for (std::size_t i = 0; i < textures.size(); ++i)
        scope.addText("TI", bindingText(i, textures[i]));
    context.usedPrograms.push_back(descriptor_);
    writeHeader(context, parameters, blockSize, region, value);
    scope.addText("Un", memoryKindText(context.scratch.kind()));
    // The device is not null here: without one, compile never marks a program as built, so
    // programFor has already returned null.
    compiled->program->launch(*context.device, context.gpuPixelType(), region, context.scratch,
                              parameters, blockSize, context.probeBuffer, textures, primary,
                              buffers);
    // Counted after the header is written, so the header holds the number of earlier launches: at
    // 3 this launch carries 3 and the next carries 4. Executions that return early are not
    // counted.
    ++context.passCounter;
}

void ShaderEntry::clearPrograms() {
    std::map<DeviceKey, std::shared_ptr<CompiledShader>> dropped;
    {
        const ScopedLock held = lock_.lock();
        dropped.swap(programs_);
    }
    // Programs whose last holder this was release here, outside the lock.
}

std::size_t ShaderEntry::programCount() const {
    const ScopedLock held = lock_.lock();
    return programs_.size();
}

void ShaderTable::registerEntry(ShaderEntry& target, const ShaderDescriptor* kernel) {
    target.setDescriptor(kernel);
    registeredEntries.push_back(&target);
}

// Takes the table's lock first and then each entry's lock inside clearPrograms; code that needs
// both must keep this order to avoid a deadlock.
void ShaderTable::releasePrograms() {
    const ScopedLock held = lock.lock();
    for (ShaderEntry* registeredEntry : registeredEntries)
        registeredEntry->clearPrograms();
    registeredEntries.clear();
}

} // namespace me
