// GPU program "LBlu": the directional blurs, their copy and the spiral sample pass.

// Both blur passes send this layout; the directional pass sends each tap as its own neighbour
// with weight 0. Offsets are (x, y) pairs of floats: a float2 would be aligned past byte 28.
typedef struct {
    MePassHeader header;
    float tap[30];
    float next[30];
    float weight[15];
} BlurParams;

typedef struct {
    MePassHeader header;
    float aspect;
    float radius;
    float keep;
    int flag;
} SpiralParams;

// The centre of pixel (x, y) in normalised coordinates.
ME_FN float2 pixelCentre(int x, int y, int width, int height) {
    return ME_FLOAT2((x + 0.5f) / width, (y + 0.5f) / height);
}

// The normalised weighted mean of the 15 taps; c holds each tap's weight, centre tap at 7.
ME_FN float4 blurTaps(ME_READ_TEXTURE(in), __global const BlurParams* p, float2 uv,
                      const float c[15]) {
    float4 sum = ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    for (int k = 0; k < 15; ++k) {
        const float w = clamp(p->weight[k], 0.0f, 1.0f);
        float4 tap = ME_SAMPLE(in, uv.x + p->tap[2 * k], uv.y + p->tap[2 * k + 1]);
        // The same for every item of a launch: a directional blur reads each tap once.
        if (w > 0.0f)
            tap = mix(tap, ME_SAMPLE(in, uv.x + p->next[2 * k], uv.y + p->next[2 * k + 1]), w);
        sum += c[k] * tap;
        total += c[k];
    }
    return sum / total;
}

// The tap weights of each variant over i = k - 7, centre tap at 7.
ME_FN float tapWeight(int variant, float i) {
    switch (variant) {
    case 1:
        return 8.0f - fabs(i); // tent
    case 2:
        return exp(-i * i / (2.0f * 3.5f * 3.5f)); // Gaussian, sigma 3.5 taps
    case 3:
        return 1.0f + cos(i * (M_PI_F / 8.0f)); // raised cosine
    case 4:
        return 1.0f + fabs(i); // heavier towards the ends
    default:
        return 1.0f; // box
    }
}

ME_FN void blurVariant(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                       __global const BlurParams* params, int variant) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    float c[15];
    for (int k = 0; k < 15; ++k)
        c[k] = tapWeight(variant, (float)(k - 7));
    const float2 uv = pixelCentre(x, y, params->header.width, params->header.height);
    ME_WRITE(out, x, y, blurTaps(ME_TEXTURE_ARG(in), params, uv, c));
}

__kernel void blu_blurType0(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(BlurParams, params)) {
    blurVariant(ME_TEXTURE_ARG(in), out, params, 0);
}

__kernel void blu_blurType1(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(BlurParams, params)) {
    blurVariant(ME_TEXTURE_ARG(in), out, params, 1);
}

__kernel void blu_blurType2(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(BlurParams, params)) {
    blurVariant(ME_TEXTURE_ARG(in), out, params, 2);
}

__kernel void blu_blurType3(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(BlurParams, params)) {
    blurVariant(ME_TEXTURE_ARG(in), out, params, 3);
}

__kernel void blu_blurType4(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(BlurParams, params)) {
    blurVariant(ME_TEXTURE_ARG(in), out, params, 4);
}

// The input at the pixel's centre.
__kernel void blu_copy(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                       ME_PARAMS(MePassHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, out, x, y))
        return;
    const float2 uv = pixelCentre(x, y, params->width, params->height);
    ME_WRITE(out, x, y, ME_SAMPLE(in, uv.x, uv.y));
}

// The mean of the first input over the 128 spiral offsets of the table, each sample weighted
// by the second input's alpha there when the flag is set; where no sample counts, the first
// input itself. The result is mixed back towards the first input by `keep`.
__kernel void blu_blurType5(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second), ME_WRITE_TEXTURE(out),
                            ME_BUFFER(table), ME_PARAMS(SpiralParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    const int w = params->header.width;
    const int h = params->header.height;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    __global const float2* offsets = ME_BUFFER_AT(float2, table);
    const float2 uv = pixelCentre(x, y, w, h);
    const float4 centre = ME_SAMPLE(first, uv.x, uv.y);
    float4 sum = ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    float total = 0.0f;
    for (int n = 0; n < 128; ++n) {
        const float2 at = uv + offsets[n];
        const float weight = params->flag != 0 ? ME_SAMPLE(second, at.x, at.y).w : 1.0f;
        sum += weight * ME_SAMPLE(first, at.x, at.y);
        total += weight;
    }
    const float4 blurred = total > 0.0f ? sum / total : centre;
    ME_WRITE(out, x, y, mix(blurred, centre, params->keep));
}
