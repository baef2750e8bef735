#pragma once

// What the stand-in understands of PTX, and the binary its linker makes from it.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace me::cuda_standin {

struct PtxKernel {
    std::string name;
    std::vector<std::size_t> parameterSizes; // declared bytes of each .param, in order
};

struct PtxProgram {
    int target = 0; // NN of ".target sm_NN"
    std::vector<PtxKernel> kernels;
};

// Reads ".version", ".target sm_NN" and every ".entry" with its ".param" list. False, with a
// line for the error log, for a text that is not such PTX.
bool parsePtx(std::string_view text, PtxProgram& out, std::string& error);

// The linked binary: a tag, its total size, a checksum of what follows, then the program.
std::vector<unsigned char> encodeBinary(const PtxProgram& program);
// False, with a line for the error log, unless the image is an intact binary of encodeBinary.
bool decodeBinary(const void* image, PtxProgram& out, std::string& error);

} // namespace me::cuda_standin
