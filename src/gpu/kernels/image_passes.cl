// GPU program "LDiv": the image passes: unpack and pack, copies, factors, ranges, shapes and the pyramid.
//
// A kernel that a descriptor names but this file lacks cannot be created: its launch reports the
// failure and writes nothing.

// Unpack (buffer to texture) and pack (texture to buffer), one kernel per buffer pixel type.
// Buffer pixel (x, y) starts at element x + y * rowPitch; rows keep their memory order, and the
// four channels keep theirs (B, G, R, A).
typedef struct {
    MePassHeader header;
    int rowPitch; // pixels from the start of one buffer row to the next
} TransferParams;

#define ME_TRANSFER_ITEM(params)                                                                  \
    const int x = ME_X;                                                                            \
    const int y = ME_Y;                                                                            \
    if (x >= params->header.width || y >= params->header.height)                                   \
        return;                                                                                    \
    const size_t at = (size_t)y * (size_t)params->rowPitch + (size_t)x

__kernel void div_unpackUint(ME_WRITE_TEXTURE(out), ME_BUFFER(pixels),
                             ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    const uchar4 c = vload4(at, ME_BUFFER_AT(uchar, pixels));
    ME_WRITE(out, x, y, convert_float4(c) / 255.0f);
}

__kernel void div_unpackHalf(ME_WRITE_TEXTURE(out), ME_BUFFER(pixels),
                             ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    ME_WRITE(out, x, y, vload_half4(at, ME_BUFFER_AT(half, pixels)));
}

__kernel void div_unpackFloat(ME_WRITE_TEXTURE(out), ME_BUFFER(pixels),
                              ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    ME_WRITE(out, x, y, vload4(at, ME_BUFFER_AT(float, pixels)));
}

// Rounds half away from zero, as the CPU paths do; a channel that is not a number packs as 0.
__kernel void div_packUint(ME_READ_TEXTURE(in), ME_BUFFER(pixels),
                           ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    const float4 c = fmin(fmax(ME_TEXEL(in, x, y), 0.0f), 1.0f);
    vstore4(convert_uchar4(round(c * 255.0f)), at, ME_BUFFER_AT(uchar, pixels));
}

__kernel void div_packHalf(ME_READ_TEXTURE(in), ME_BUFFER(pixels),
                           ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    vstore_half4_rte(ME_TEXEL(in, x, y), at, ME_BUFFER_AT(half, pixels));
}

__kernel void div_packFloat(ME_READ_TEXTURE(in), ME_BUFFER(pixels),
                            ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    vstore4(ME_TEXEL(in, x, y), at, ME_BUFFER_AT(float, pixels));
}

// Transparent black over the region.
__kernel void div_clear(ME_WRITE_TEXTURE(out), ME_PARAMS(MePassHeader, header)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= header->width || y >= header->height)
        return;
    ME_WRITE(out, x, y, ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f));
}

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
