/*
 * Gives the shader table's entries their kernels, group by group. Each group function passes a
 * fixed list of entry indices to one helper, which looks up each kernel in the registry and
 * appends the entry to the table's registered list. One entry point runs the groups and the
 * effect's own registration once per table, under the table's lock.
 */
#include "gpu/passes/core/shader_groups.h"

#include "gpu/backends/programs/shader_registry.h"
#include "gpu/passes/core/shader_table.h"

#include <initializer_list>

namespace me {
namespace {

// The list's order becomes the order of the registered list, so 21 placed before 19 is registered
// first. Nothing here filters repeats: an index listed twice would be appended twice.
void registerEntries(ShaderTable& table, std::initializer_list<int> order) {
    const ShaderRegistry& kernels = ShaderRegistry::instance();
    for (const int index : order)
        table.registerEntry(table.entry(index), kernels.forEntry(index));
}

} // namespace

void registerBlendGroup(ShaderTable& table) {
    registerEntries(table, {47, 48, 49, 50, 51, 55, 56});
}

void registerBlurGroup(ShaderTable& table) {
    registerEntries(table, {0, 1, 2, 3, 4, 5, 6});
}

void registerMeshGroup(ShaderTable& table) {
    registerEntries(table, {58, 59, 60, 61, 62, 63, 64, 65});
}

void registerImagePassGroup(ShaderTable& table) {
    registerEntries(table, {7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17, 18, 21, 19, 20, 22, 29,
                            30, 31, 23, 24, 38, 26, 25, 27, 28, 32, 33, 34, 35, 36, 37, 41, 39});
}

void registerOverlayGroup(ShaderTable& table) {
    registerEntries(table, {44, 45, 46});
}

void registerRegionCopyGroup(ShaderTable& table) {
    registerEntries(table, {42, 43});
}

void registerLabelGroup(ShaderTable& table) {
    registerEntries(table, {66, 67, 68, 69, 71, 70, 72, 73, 74, 75, 76});
}

void registerGeneratorGroup(ShaderTable& table) {
    registerEntries(table, {77, 78, 79, 80, 81, 82, 83, 84, 85, 86, 87, 88, 89});
}

void registerPulseGroup(ShaderTable& table) {
    registerEntries(table, {91, 90, 92});
}

void registerPassKernels(ShaderTable& table,
                         const std::function<void(ShaderTable&)>& registerEffectShaders) {
    // Held to the end, so the effect's callback also runs under the table's lock, and a second
    // thread waits until registration is complete.
    const ScopedLock held = table.lock.lock();
    if (table.registered)
        return;
    registerBlendGroup(table);
    registerBlurGroup(table);
    registerMeshGroup(table);
    registerImagePassGroup(table);
    registerOverlayGroup(table);
    registerRegionCopyGroup(table);
    registerLabelGroup(table);
    registerGeneratorGroup(table);
    registerPulseGroup(table);
    if (registerEffectShaders)
        registerEffectShaders(table);
    table.registered = true;
}

} // namespace me
