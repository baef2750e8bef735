// GPU program "LPPo": the region copy and region blend passes of the texture upload.
//
// Placeholder: no kernel is written yet. The kernel descriptors name their entry points
// (src/registration/shader_registry.cpp); each is added here with the pass that runs it. Until
// then the program builds but creating one of its kernels fails with an invalid kernel name, so
// a launch reports the failure and writes nothing.
