/*
 * Turns constructor arguments into the program and kernel descriptors the back-ends read, and
 * picks a program's PTX image for a device.
 */
#include "gpu/backends/programs/shader_descriptor.h"

#include "runtime/text/string_helpers.h"

#include <utility>

namespace me {

ShaderProgramDescriptor::ShaderProgramDescriptor(std::uint32_t code, StoredMessage source,
                                                 std::vector<PtxImage> ptxImages)
    : source(source), ptxImages(std::move(ptxImages)) {
    // Four code bytes and a terminator.
    char bytes[5];
    this->code = tagTextInto(code, bytes); // a zero byte ends the text early
}

const PtxImage* ShaderProgramDescriptor::ptxImageFor(std::int32_t capability) const {
    const PtxImage* chosen = nullptr;
    // There is no early exit: the last match wins, so the images must stand in ascending
    // capability. With 50 and 75, a device of 70 gets the first and one of 40 gets null.
    for (const PtxImage& image : ptxImages)
        if (image.minCapability <= capability)
            chosen = &image;
    return chosen;
}

ShaderDescriptor::ShaderDescriptor(const ShaderProgramDescriptor& program,
                                   std::string_view kernelName, const char* entryName,
                                   LaunchShape launchShape, std::uint32_t typeHash)
    : program(&program), path(program.code + kKernelPathSeparator + std::string(kernelName)),
      entryName(entryName), launchShape(launchShape), typeHash(typeHash) {}

} // namespace me
