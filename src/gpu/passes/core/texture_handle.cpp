/*
 * Lets several handles share one device texture, frees its device objects with the last handle,
 * and guards the calls that reach it. The context overload of create forwards to the device one,
 * which lets go of the old texture, makes a new one for the device's framework, gives it a layout
 * and only then creates it. Reads and updates pass through only while a texture is held and the
 * error context is clear.
 */
#include "gpu/passes/core/texture_handle.h"

#include "gpu/backends/devices/gpu_device.h"
#include "gpu/passes/core/backend_factory.h"
#include "gpu/passes/core/pass_context.h"
#include "runtime/errors/error_context.h"
#include "runtime/trace/trace_scope.h"

namespace me {
void TextureHandle::assign(const TextureHandle& other) {
    // Without this check the release below would drop the very texture that is about to be copied.
    if (&other == this)
        return;
    releaseTexture();
    name_ = other.name_;
    texture_ = other.texture_;
}

void TextureHandle::releaseTexture() {
    if (texture_ && texture_.use_count() == 1) {
        TraceScope scope("TRel");
        scope.addText("ID", name_);
        const ErrorScope errors(PendingError::kDrop);
        texture_->release();
    }
    texture_.reset();
}

bool TextureHandle::create(GpuDevice& device, std::int32_t gpuPixelType, std::string textureName,
                           const OutputRegion& region, std::int32_t filter,
                           std::int32_t addressModeX, std::int32_t addressModeY) {
    TraceScope scope("TCre");
    scope.addText("ID", textureName);
    scope.addInt("He", region.height);
    scope.addInt("Wi", region.width);
    // The old texture goes before the checks, so a false return from here on leaves the handle
    // empty.
    releaseTexture();
    // A negative side would wrap into a huge 64-bit size.
    if (region.width < 0 || region.height < 0)
        return false;
    // A pending error skips the making, and the null left by the release then makes the result
    // false.
    if (currentErrorContext().isClear())
        texture_ = makeDeviceTexture(device.framework);
    if (texture_) {
        texture_->setLayout(&device, gpuPixelType, std::move(textureName), region, filter,
                            addressModeX, addressModeY);
        scope.addUInt64("Pi", texture_->pitchPixels);
        if (!texture_->create(device)) {
            // Frees what the failed create made; the failure already reported stays the one.
            const ErrorScope errors(PendingError::kDrop);
            texture_->release();
            texture_.reset();
        }
    }
    return texture_ != nullptr;
}

bool TextureHandle::create(PassContext& context, std::string textureName,
                           const OutputRegion& region, std::int32_t filter,
                           std::int32_t addressModeX, std::int32_t addressModeY) {
    // This returns before the other overload's release, so the handle keeps the texture it had.
    if (!context.device)
        return false;
    return create(*context.device, context.gpuPixelType(), std::move(textureName), region, filter,
                  addressModeX, addressModeY);
}

void TextureHandle::read(GpuDevice& device, std::int32_t width, std::int32_t height,
                         std::uint64_t destinationPitch, const MemoryRef& destination) {
    if (!currentErrorContext().isClear() || !texture_)
        return;
    TraceScope scope("TRea");
    scope.addInt("Wi", width);
    scope.addInt("He", height);
    scope.addText("ID", name_);
    // Width and height reach only the trace; the texture's own read gets just the pitch and the
    // destination.
    texture_->read(device, destinationPitch, destination);
}

void TextureHandle::update(GpuDevice& device, std::int32_t filter, std::int32_t addressModeX,
                           std::int32_t addressModeY) {
    if (!currentErrorContext().isClear() || !texture_)
        return;
    TraceScope scope("TUpd");
    scope.addText("ID", name_);
    texture_->filter = filter;
    texture_->addressModeX = addressModeX;
    texture_->addressModeY = addressModeY;
    texture_->update(device);
}

} // namespace me
