/*
 * Prepares a pass context on the test process's PoCL device and moves pixels in and out of
 * textures. preparePoclContext finds the device, installs the shared program cache and fills the
 * context with the device, the shader table and two buffers. The cache and the table last as long
 * as the process, so later tests reuse them. The fill functions upload a test's input and the read
 * functions bring results back.
 */
#include "pocl_pass_fixture.h"

#include "gpu/backends/cache/program_cache.h"
#include "gpu/backends/cache/text_hash.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/opencl_device_texture.h"
#include "gpu/passes/core/opencl_shader_program.h"
#include "gpu/passes/core/shader_groups.h"
#include "gpu/passes/core/shader_table.h"
#include "gpu/passes/core/texture_handle.h"

#include <cstring>

namespace me::test {

namespace {

// The cache keys name a program by its code alone: a folder per version of the sources keeps an
// edited kernel from being run from an old binary.
juce::File programCacheRoot() {
    TextHash64 hash;
    // Every registered source goes into one hash, so an edit to any of them moves all programs to
    // a new folder.
    for (const ShaderProgramDescriptor& program : ShaderRegistry::instance().programs())
        hash.addText(loadStoredMessage(program.source, 0));
    return juce::File(ME_TEST_PROGRAM_CACHE_DIR)
        .getChildFile(juce::String::toHexString(static_cast<juce::int64>(hash.value())));
}

} // namespace

void shareCompiledPrograms() {
    static const bool installed = [] {
        // Each program receives a pointer to this cache, so it has to outlive them all.
        static const ProgramCache cache = ProgramCache::forOpenCl().setRoot(programCacheRoot());
        installBackendFactory(kFrameworkOpenCl,
                              {[](const ShaderDescriptor&) -> std::unique_ptr<ShaderProgram> {
                                   return std::make_unique<OpenClShaderProgram>(&cache);
                               },
                               [] { return std::make_shared<OpenClDeviceTexture>(); }});
        return true;
    }();
    (void)installed;
}

ShaderTable& poclShaderTable() {
    static ShaderTable* table = [] {
        // Never deleted, so the table is not torn down at process exit.
        auto* made = new ShaderTable;
        registerPassKernels(*made, nullptr);
        return made;
    }();
    return *table;
}

bool preparePoclContext(PassContext& context, std::int32_t gpuPixelType) {
    const std::shared_ptr<OpenClDevice> device = poclDevice();
    if (!device || !device->usable())
        return false;
    shareCompiledPrograms();
    context.device = device;
    context.shaderTable = &poclShaderTable();
    context.colour.firstMode = gpuPixelType;
    context.colour.derivedMode = gpuPixelType;
    AllocOptions options;
    options.forDeviceWithFallback();
    // A failed first allocation skips the second and gives false, with the context only partly set
    // up.
    return context.allocateMemory(PassContext::kScratchBytes, context.scratch, options) &&
           context.allocateMemory(PassContext::kProbeBufferBytes, context.probeBuffer, options);
}

bool fillTexture(const TextureHandle& texture, const void* pixels, std::uint64_t pitch) {
    const OpenClDeviceTexture* cl = asOpenClTexture(texture);
    const std::shared_ptr<OpenClDevice> device = poclDevice();
    if (!cl || !device)
        return false;
    // The write blocks, so the caller may free pixels on return. The pitch counts bytes from row
    // to row.
    return writeImage(device->queue(), cl->objects().image(), std::size_t(cl->region.width),
                      std::size_t(cl->region.height), pitch, pixels) == CL_SUCCESS;
}

bool fillTexture(const TextureHandle& texture, std::span<const float> rgba) {
    const DeviceTexture* t = texture.texture().get();
    // The span has to match the texture exactly: 64-byte rows and a height of 2 need 128 bytes, or
    // 32 floats. Another size, or a pixelType other than 0, gives false.
    if (!t || t->pixelType != 0 ||
        rgba.size_bytes() != t->rowBytes * std::uint64_t(t->region.height))
        return false;
    return fillTexture(texture, rgba.data(), t->rowBytes);
}

std::vector<unsigned char> readTextureBytes(PassContext& context, TextureHandle& texture) {
    const DeviceTexture* t = texture.texture().get();
    if (!t || !context.device)
        return {};
    // Rows keep the texture's own rowBytes, so a caller must step by that and not by a computed
    // width.
    std::vector<unsigned char> bytes(t->rowBytes * std::uint64_t(t->region.height));
    texture.read(*context.device, t->region.width, t->region.height, t->rowBytes,
                 MemoryRef::host(bytes.data(), bytes.size()));
    return bytes;
}

std::vector<float> readTextureFloats(PassContext& context, TextureHandle& texture) {
    const std::vector<unsigned char> bytes = readTextureBytes(context, texture);
    // The bytes are reinterpreted, not converted, so the texture must hold floats.
    std::vector<float> floats(bytes.size() / sizeof(float));
    std::memcpy(floats.data(), bytes.data(), floats.size() * sizeof(float));
    return floats;
}

} // namespace me::test
