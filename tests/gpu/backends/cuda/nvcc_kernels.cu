// Two kernels with the argument shapes of the plug-in's launches, compiled by nvcc so the
// stand-in's linker is tested on the PTX that nvcc writes.
struct TextureArgument {
    unsigned long long address, object, pitchPixels;
};

extern "C" __global__ void probeK08(TextureArgument texture, float* buffer,
                                    const unsigned char* parameters, const float* constants) {
    if (buffer)
        buffer[threadIdx.x] = texture.pitchPixels + parameters[0] + constants[0];
}

extern "C" __global__ void probeK16(TextureArgument texture, float* buffer) {
    if (buffer)
        buffer[0] = texture.pitchPixels;
}
