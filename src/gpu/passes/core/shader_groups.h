#pragma once

#include <functional>

namespace me {

class ShaderTable;

// The nine group registrations of the pass modules, each giving its entries their kernels in
// its own order (the order of the table's registered list). The caller holds the table's lock.
void registerBlendGroup(ShaderTable& table);      // "LBle": 47 to 51, 55, 56
void registerBlurGroup(ShaderTable& table);       // "LBlu": 0 to 6
void registerMeshGroup(ShaderTable& table);       // "LGeo": 58 to 65
void registerImagePassGroup(ShaderTable& table);  // "LDiv": 7 to 39, 41
void registerOverlayGroup(ShaderTable& table);    // "LOvr": 44 to 46
void registerRegionCopyGroup(ShaderTable& table); // "LPPo": 42, 43
void registerLabelGroup(ShaderTable& table);      // "LSOb": 66 to 76
void registerGeneratorGroup(ShaderTable& table);  // "LTex": 77 to 89
void registerPulseGroup(ShaderTable& table);      // "LWip": 90 to 92

// Once per table: the nine groups in order, then the effect's own entries, then `registered`.
// Later calls find it set and register nothing.
void registerPassKernels(ShaderTable& table,
                         const std::function<void(ShaderTable&)>& registerEffectShaders);

} // namespace me
