// The texture floor of the image passes: reads through the sampler and a write per pixel, with
// no arithmetic beyond summing the reads.

typedef struct {
    MePassHeader header;
    int taps;
    float stepX;
    float stepY;
} FloorParams;

// Reads `taps` texels around the output pixel's centre, `step` apart, and writes their sum.
__kernel void floorTaps(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(destination),
                        ME_PARAMS(FloorParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, destination, x, y))
        return;
    const float u = (x + 0.5f) / params->header.width;
    const float v = (y + 0.5f) / params->header.height;
    float4 sum = (float4)(0.0f);
    for (int i = 0; i < params->taps; ++i)
        sum += ME_SAMPLE(source, u + params->stepX * i, v + params->stepY * i);
    ME_WRITE(destination, x, y, sum);
}
