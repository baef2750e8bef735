#pragma once

#include "gpu/backends/programs/shader_descriptor.h"

#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

// The process-wide descriptors of every GPU program and kernel of the plug-in, built from one
// table when the library loads. A shader table fills its entries from here.
namespace me {

inline constexpr int kShaderEntryCount = 93;

class ShaderRegistry {
public:
    // Built on first use; the library's load-time set-up makes that first use, so descriptor
    // addresses are fixed before any host call.
    static const ShaderRegistry& instance();

    ShaderRegistry(const ShaderRegistry&) = delete;
    ShaderRegistry& operator=(const ShaderRegistry&) = delete;

    std::span<const ShaderProgramDescriptor> programs() const { return programs_; }
    std::span<const ShaderDescriptor> shaders() const { return shaders_; }

    // The kernel of shader-table entry 0 to 92; none for an entry that no program fills (40,
    // 52 to 54, 57) or outside the table.
    const ShaderDescriptor* forEntry(int entry) const;
    // The module effect's own kernel, which the effect puts in its own entry.
    const ShaderDescriptor& moduleEffectShader() const { return *moduleEffectShader_; }
    const ShaderProgramDescriptor* program(std::string_view code) const;

private:
    ShaderRegistry();

    std::vector<ShaderProgramDescriptor> programs_;
    std::vector<ShaderDescriptor> shaders_;
    std::array<const ShaderDescriptor*, kShaderEntryCount> entries_{};
    const ShaderDescriptor* moduleEffectShader_ = nullptr;
};

// Builds the descriptors; run once by the load-time set-up.
void defineShaderPrograms();

} // namespace me
