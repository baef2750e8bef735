// Two kernels of one program, for the launch tests.

typedef struct {
    float alpha;
    int width;
    int height;
} TestParams;

// Pixel (x, y) = (x, y, x + 1000 y, alpha); buffer element x + width y = x - y.
__kernel void writePattern(ME_WRITE_TEXTURE(out), ME_BUFFER(values),
                           ME_PARAMS(TestParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    ME_WRITE(out, x, y, ME_FLOAT4(x, y, x + 1000 * y, params->alpha));
    ME_BUFFER_AT(int, values)[x + params->width * y] = x - y;
}

// Samples the input at the output pixel's centre; adds the first element of each buffer that
// is bound.
__kernel void copyTexture(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out), ME_BUFFER(first),
                          ME_BUFFER(second), ME_PARAMS(TestParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    const float u = (x + 0.5f) / params->width;
    const float v = (y + 0.5f) / params->height;
    float add = 0;
    if (first_block)
        add += ME_BUFFER_AT(float, first)[0];
    if (second_block)
        add += ME_BUFFER_AT(float, second)[0];
    ME_WRITE(out, x, y, ME_SAMPLE(in, u, v) + add);
}
