// Floors of the blur benchmark: the reads a blur kernel makes, through the same image and
// sampler, summed without weights.

typedef struct {
    MePassHeader header;
    float tap[30];
    float next[30];
    float weight[15];
} FloorParams;

__kernel void floorTaps(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                        ME_PARAMS(FloorParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float u = (x + 0.5f) / params->header.width;
    const float v = (y + 0.5f) / params->header.height;
    float4 sum = (float4)(0.0f);
    for (int k = 0; k < 15; ++k)
        sum += ME_SAMPLE(in, u + params->tap[2 * k], v + params->tap[2 * k + 1]);
    ME_WRITE(out, x, y, sum);
}

// The axis blur reads each tap and its neighbour.
__kernel void floorTapPairs(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(FloorParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float u = (x + 0.5f) / params->header.width;
    const float v = (y + 0.5f) / params->header.height;
    float4 sum = (float4)(0.0f);
    for (int k = 0; k < 15; ++k)
        sum += ME_SAMPLE(in, u + params->tap[2 * k], v + params->tap[2 * k + 1]) +
               ME_SAMPLE(in, u + params->next[2 * k], v + params->next[2 * k + 1]);
    ME_WRITE(out, x, y, sum);
}

__kernel void floorCopy(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                        ME_PARAMS(MePassHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, out, x, y))
        return;
    ME_WRITE(out, x, y, ME_SAMPLE(in, (x + 0.5f) / params->width, (y + 0.5f) / params->height));
}
