/*
 * Checks that registering the pass kernels with the effect's own callback puts the effect's shader
 * last in the table, and that running the same registration again on that table adds nothing.
 */
#include "effects/module_effect.h"
#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/shader_groups.h"

#include <gtest/gtest.h>

namespace me {
namespace {

TEST(ModuleEffect, RegistersItsOwnEntryOnceAfterTheGroups) {
    ModuleEffect effect;
    ShaderTable table;
    const auto registerOwn = [&](ShaderTable& t) { effect.registerShaders(t); };
    registerPassKernels(table, registerOwn);
    const ShaderDescriptor& own = ShaderRegistry::instance().moduleEffectShader();
    ASSERT_FALSE(table.registeredEntries.empty());
    EXPECT_EQ(table.registeredEntries.back(), &effect.ownShader());
    // Compared by address: the shader must point at the registry's own descriptor, not at an equal
    // copy.
    EXPECT_EQ(effect.ownShader().descriptor(), &own);
    EXPECT_EQ(own.program->code, "K7RB");
    EXPECT_EQ(own.entryName, std::string_view("effect_main"));

    const std::size_t registered = table.registeredEntries.size();
    registerPassKernels(table, registerOwn);
    EXPECT_EQ(table.registeredEntries.size(), registered);
}

} // namespace
} // namespace me
