#pragma once

#include "runtime/text/stored_message.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// What the plug-in knows about its GPU code: one descriptor per program and one per kernel,
// built once while the library loads and read-only afterwards, so render threads share them
// without a lock. The back-ends build a program from its descriptor; a shader-table entry points
// to a kernel descriptor.
namespace me {

// One precompiled CUDA form of a program. A build without the CUDA compiler has no texts: a
// consumer skips an image whose text is absent.
struct PtxImage {
    PtxImage(std::int32_t minCapability, StoredMessage text)
        : minCapability(minCapability), text(text) {}

    bool hasText() const { return text.data != nullptr && text.size != 0; }

    std::int32_t minCapability; // major * 10 + minor: 75 stands for 7.5
    StoredMessage text;
};

// One GPU program: a compilation unit holding several kernels.
class ShaderProgramDescriptor {
public:
    ShaderProgramDescriptor(std::uint32_t code, StoredMessage source,
                            std::vector<PtxImage> ptxImages);

    // The image for a device of the given compute capability: the last one meant for it or for
    // an older device; none below the oldest.
    const PtxImage* ptxImageFor(std::int32_t capability) const;

    // The four bytes of the 32-bit code, lowest first, up to the first zero byte ("LDiv").
    std::string code;
    StoredMessage source; // OpenCL C text
    std::vector<PtxImage> ptxImages;
};

// How a launch is laid out over an output region of W x H.
enum class LaunchShape : std::int32_t {
    kArea = 0,   // a work item per pixel
    kColumn = 1, // one column of H work items, width 1
    kRow = 2,    // one row of W work items, height 1
};

// One kernel of a program.
class ShaderDescriptor {
public:
    ShaderDescriptor(const ShaderProgramDescriptor& program, std::string_view kernelName,
                     const char* entryName, LaunchShape launchShape, std::uint32_t typeHash);

    const ShaderProgramDescriptor* program;
    // The program's code, kKernelPathSeparator and the kernel's name: unique across programs,
    // which may reuse kernel names. Traced as the kernel's id.
    std::string path;
    // The kernel function inside the program's source; the CUDA forms add a suffix to it.
    const char* entryName;
    LaunchShape launchShape;
    // 0, or typeNameHash of the data type this variant handles. Kept for the record only: the
    // passes choose variants by the pixel type of their data.
    std::uint32_t typeHash;
};

inline constexpr char kKernelPathSeparator = '/';

// Starting from 0, hash * 31 + byte for each byte, modulo 2^32: "float" gives 97526364.
constexpr std::uint32_t typeNameHash(std::string_view name) {
    std::uint32_t hash = 0;
    for (const char c : name)
        hash = hash * 31u + static_cast<unsigned char>(c);
    return hash;
}

} // namespace me
