// GPU program "K7RB": the module effect's own pass.

typedef struct {
    float value;
    int width;
    int height;
    int effectFlag;
    int passIndex;
    int pixelX;
    int pixelY;
    float centreX;
    float centreY;
    int sampleCount;
} ModuleEffectParams;

// The mean of the input scaled by each positive sample value about the centre, in normalised
// coordinates; a scale of v reads the input at c + (p - c) / v. Without a positive value the
// pixel is the input's own.
__kernel void effect_main(ME_READ_TEXTURE(input), ME_WRITE_TEXTURE(output), ME_BUFFER(values),
                          ME_PARAMS(ModuleEffectParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    const float px = (x + 0.5f) / params->width;
    const float py = (y + 0.5f) / params->height;
    const float cx = params->centreX;
    const float cy = params->centreY;
    __global const float* scales = ME_BUFFER_AT(float, values);
    float4 sum = ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    int taken = 0;
    for (int i = 0; i < params->sampleCount; ++i) {
        const float v = scales[i];
        if (!(v > 0.0f))
            continue;
        sum += ME_SAMPLE(input, cx + (px - cx) / v, cy + (py - cy) / v);
        ++taken;
    }
    ME_WRITE(output, x, y, taken > 0 ? sum / (float)taken : ME_SAMPLE(input, px, py));
}
