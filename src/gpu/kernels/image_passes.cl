// GPU program "LDiv": the image passes: unpack and pack, copies, factors, ranges, shapes and the pyramid.
//
// Placeholder: no kernel is written yet. The kernel descriptors name their entry points
// (src/registration/shader_registry.cpp); each is added here with the pass that runs it. Until
// then the program builds but creating one of its kernels fails with an invalid kernel name, so
// a launch reports the failure and writes nothing.

// ---- Copies, the resolution pyramid and the scale blur ----

// The centre of output pixel (x, y) in normalised coordinates of the region. Coordinates stay
// scalars, so the source needs no vector literals on either compiler.
#define CENTRE_U(header, x) (((x) + 0.5f) / (header).width)
#define CENTRE_V(header, y) (((y) + 0.5f) / (header).height)

// Number of taps of the scale blur, spread evenly from scale 1 to the radius.
#define RADIUS_TAPS 16

typedef struct {
    MePassHeader header;
    float texelX;
    float texelY;
} TexelStepParams;

typedef struct {
    MePassHeader header;
    float radius;
    float pairAx;
    float pairAy;
    float pairBx;
    float pairBy;
} RadiusParams;

// Texel for texel; a source smaller than the region repeats its last column and row.
__kernel void div_copy(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(destination),
                       ME_PARAMS(MePassHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, destination, x, y))
        return;
    const int sx = min(x, (int)ME_TEXTURE_WIDTH(source) - 1);
    const int sy = min(y, (int)ME_TEXTURE_HEIGHT(source) - 1);
    ME_WRITE(destination, x, y, ME_TEXEL(source, sx, sy));
}

// The mean of four reads half a source texel either side of the output pixel's centre. The
// horizontal step arrives scaled by the region's aspect, which is divided out here.
__kernel void div_downsample(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(destination),
                             ME_PARAMS(TexelStepParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, destination, x, y))
        return;
    const float u = CENTRE_U(params->header, x);
    const float v = CENTRE_V(params->header, y);
    const float hx = 0.5f * params->texelX * params->header.height / params->header.width;
    const float hy = 0.5f * params->texelY;
    const float4 sum = ME_SAMPLE(source, u - hx, v - hy) + ME_SAMPLE(source, u + hx, v - hy) +
                       ME_SAMPLE(source, u - hx, v + hy) + ME_SAMPLE(source, u + hx, v + hy);
    ME_WRITE(destination, x, y, sum * 0.25f);
}

// The scale blur: the mean of reads along the line from the centre C = pairA + pairB through
// the output pixel, at C + (p - C) / s for s from 1 to the radius.
__kernel void div_radius(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(destination),
                         ME_PARAMS(RadiusParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, destination, x, y))
        return;
    const float cx = params->pairAx + params->pairBx;
    const float cy = params->pairAy + params->pairBy;
    const float du = CENTRE_U(params->header, x) - cx;
    const float dv = CENTRE_V(params->header, y) - cy;
    const float step = (params->radius - 1.0f) / (RADIUS_TAPS - 1);
    float4 sum = ME_SAMPLE(source, cx + du, cy + dv);
    for (int i = 1; i < RADIUS_TAPS; ++i) {
        const float s = 1.0f + step * i;
        sum += ME_SAMPLE(source, cx + du / s, cy + dv / s);
    }
    ME_WRITE(destination, x, y, sum / RADIUS_TAPS);
}

// The source read through its sampler at the output pixel's centre, in texel steps given by
// the pass.
__kernel void div_texelCopy(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(destination),
                            ME_PARAMS(TexelStepParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, destination, x, y))
        return;
    ME_WRITE(destination, x, y,
             ME_SAMPLE(source, (x + 0.5f) * params->texelX, (y + 0.5f) * params->texelY));
}

// Two pyramid levels read at the output pixel's centre and mixed: the header value 0 gives the
// coarse level, 1 the fine one.
__kernel void div_levelBlend(ME_READ_TEXTURE(coarse), ME_READ_TEXTURE(fine),
                             ME_WRITE_TEXTURE(destination), ME_PARAMS(MePassHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, destination, x, y))
        return;
    const float u = CENTRE_U(*params, x);
    const float v = CENTRE_V(*params, y);
    const float4 c = ME_SAMPLE(coarse, u, v);
    ME_WRITE(destination, x, y, c + (ME_SAMPLE(fine, u, v) - c) * params->value);
}
