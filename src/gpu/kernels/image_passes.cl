// GPU program "LDiv": the image passes: unpack and pack, copies, factors, ranges, shapes and the
// pyramid.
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

#define ME_TRANSFER_ITEM(params)                                                                   \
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

// ---- Fills, factors, ranges and shapes ----

typedef struct {
    MePassHeader header;
    float a;
} OneFactorParams;

typedef struct {
    MePassHeader header;
    float a, b;
} TwoFactorParams;

typedef struct {
    MePassHeader header;
    float a, b, c, d;
} FourFactorParams;

typedef struct {
    MePassHeader header;
    float sourceWidth, sourceHeight, outputWidth, outputHeight;
} ResizeParams;

typedef struct {
    MePassHeader header;
    float a, b;
    int flag;
} TwoFactorFlagParams;

typedef struct {
    MePassHeader header;
    float red, green, blue, alpha;
    float keep;
    float cellsX, cellsY; // cells per pixel along x and y
} ColourAmountParams;

typedef struct {
    MePassHeader header;
    float first[3];  // exponents of blue, green, red
    float second[3]; // the same for the second curve
} PowerPairParams;

typedef struct {
    MePassHeader header;
    float keep, dx, dy;
} OffsetParams;

typedef struct {
    MePassHeader header;
    float weight, texelX, texelY;
} TwoInputTexelParams;

// A rotated, rounded rectangle: its frame, half sizes, corner radii, inset and inversion.
typedef struct {
    float aspect, sine, cosine, x, y, w, h;
    float corners[4];
    float inset;
    int invert;
} ShapeBlock;

typedef struct {
    MePassHeader header;
    ShapeBlock shape;
} ShapeAndBlurParams;

typedef struct {
    MePassHeader header;
    float valueA, valueB;
    ShapeBlock shape;
} ShapeParams;

typedef struct {
    MePassHeader header;
    float count, valueA, valueB, pulse;
    ShapeBlock shape;
} TimedShapeParams;

// The signed distance from p to the shape, in units of the height.
ME_FN float shapeDistance(__global const ShapeBlock* s, float2 p) {
    const float2 q = meShapeFrame(p, s->aspect, s->sine, s->cosine, s->x, s->y);
    return meRoundedBoxDistance(q, s->w + s->inset, s->h + s->inset, s->corners[0], s->corners[1],
                                s->corners[2], s->corners[3]);
}

// The shape's coverage of the pixel, antialiased over one pixel of height; inverted when the
// shape's flag is set.
ME_FN float shapeCoverage(__global const ShapeBlock* s, float d, int height) {
    const float inside = meCoverage(d, (float)height);
    return s->invert ? 1.0f - inside : inside;
}

// Channel c stretched so that low maps to 0 and high to 1, clamped; a step at low when the
// range is empty.
ME_FN float stretch(float c, float low, float high) {
    if (high <= low)
        return c >= low ? 1.0f : 0.0f;
    return clamp((c - low) / (high - low), 0.0f, 1.0f);
}

ME_FN float4 stretchColour(float4 c, float low, float high) {
    return ME_FLOAT4(stretch(c.x, low, high), stretch(c.y, low, high), stretch(c.z, low, high),
                     c.w);
}

ME_FN float powerOf(float c, float e) {
    return pow(fmax(c, 0.0f), e);
}

// The quantity both ranges collect: a pixel's brightest colour channel.
ME_FN float brightest(float4 c) {
    return fmax(fmax(c.x, c.y), c.z);
}

// Float minimum and maximum by compare-and-exchange, which OpenCL 1.2 offers only on integers;
// comparing as floats orders negative values too.
ME_FN void atomicMinFloat(volatile __global float* at, float v) {
    float old = *at;
    while (v < old) {
        const uint seen = atomic_cmpxchg((volatile __global uint*)at, as_uint(old), as_uint(v));
        if (seen == as_uint(old))
            return;
        old = as_float(seen);
    }
}

ME_FN void atomicMaxFloat(volatile __global float* at, float v) {
    float old = *at;
    while (v > old) {
        const uint seen = atomic_cmpxchg((volatile __global uint*)at, as_uint(old), as_uint(v));
        if (seen == as_uint(old))
            return;
        old = as_float(seen);
    }
}

// The source resampled from its own size to the output's.
__kernel void div_resize(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                         ME_PARAMS(ResizeParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float sx = (x + 0.5f) * params->sourceWidth / params->outputWidth;
    const float sy = (y + 0.5f) * params->sourceHeight / params->outputHeight;
    ME_WRITE(out, x, y, ME_SAMPLE(source, sx / params->sourceWidth, sy / params->sourceHeight));
}

__kernel void div_singleFactor(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                               ME_PARAMS(OneFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    ME_WRITE(out, x, y, ME_SAMPLE(source, p.x, p.y) * params->a);
}

// The block's colour is red, green, blue, alpha; textures hold blue, green, red, alpha.
__kernel void div_fillColour(ME_WRITE_TEXTURE(out), ME_PARAMS(FourFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    (void)p;
    ME_WRITE(out, x, y, ME_FLOAT4(params->c, params->b, params->a, params->d));
}

// Gains of red (a), green (b), blue (c) and alpha (d).
__kernel void div_threeFactor(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                              ME_PARAMS(FourFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    ME_WRITE(out, x, y,
             ME_FLOAT4(s.x * params->c, s.y * params->b, s.z * params->a, s.w * params->d));
}

// Alternate cells of a checkerboard, moved along x by the header value, tinted towards the
// colour.
__kernel void div_colourAmount(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                               ME_PARAMS(ColourAmountParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    const int cx = (int)floor((x + 0.5f) * params->cellsX + params->header.value);
    const int cy = (int)floor((y + 0.5f) * params->cellsY);
    const float4 colour = ME_FLOAT4(params->blue, params->green, params->red, params->alpha);
    ME_WRITE(out, x, y, ((cx + cy) & 1) ? mix(colour, s, params->keep) : s);
}

__kernel void div_headerOnly(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                             ME_PARAMS(MePassHeader, params)) {
    ME_PIXEL_ITEM(*params, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    ME_WRITE(out, x, y, ME_FLOAT4(s.x * s.w, s.y * s.w, s.z * s.w, s.w));
}

__kernel void div_twoFactorFlag(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                                ME_PARAMS(TwoFactorFlagParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    float4 c = ME_FLOAT4(s.x * params->a + params->b, s.y * params->a + params->b,
                         s.z * params->a + params->b, s.w);
    if (params->flag)
        c = clamp(c, 0.0f, 1.0f);
    ME_WRITE(out, x, y, c);
}

__kernel void div_rangeWindow(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                              ME_PARAMS(TwoFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    ME_WRITE(out, x, y, stretchColour(ME_SAMPLE(source, p.x, p.y), params->a, params->b));
}

// Clamped gain and offset: clamp(s * a + b, c, d).
__kernel void div_fourFactor(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                             ME_PARAMS(FourFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    ME_WRITE(out, x, y, clamp(s * params->a + params->b, params->c, params->d));
}

__kernel void div_fourInputMix(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                               ME_READ_TEXTURE(third), ME_READ_TEXTURE(fourth),
                               ME_WRITE_TEXTURE(out), ME_PARAMS(FourFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    ME_WRITE(out, x, y,
             ME_SAMPLE(first, p.x, p.y) * params->a + ME_SAMPLE(second, p.x, p.y) * params->b +
                 ME_SAMPLE(third, p.x, p.y) * params->c + ME_SAMPLE(fourth, p.x, p.y) * params->d);
}

// The range's two ends arrive in the block, already scaled back to channel values.
__kernel void div_readBackRangeSecond(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                                      ME_PARAMS(TwoFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    ME_WRITE(out, x, y, stretchColour(ME_SAMPLE(source, p.x, p.y), params->a, params->b));
}

// Items inside the region and the source collect the brightest channel, clamped to [0, 1], in
// steps of 1 / 65535.
__kernel void div_readBackRangeFirst(ME_READ_TEXTURE(source), ME_BUFFER(pair),
                                     ME_PARAMS(MePassHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, source, x, y))
        return;
    const float c = clamp(brightest(ME_TEXEL(source, x, y)), 0.0f, 1.0f);
    const uint q = (uint)(c * 65535.0f + 0.5f);
    volatile __global uint* ends = ME_BUFFER_AT(uint, pair);
    atomic_min(&ends[0], q);
    atomic_max(&ends[1], q);
}

__kernel void div_deviceRangeFirst(ME_READ_TEXTURE(source), ME_BUFFER(pair),
                                   ME_PARAMS(MePassHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, source, x, y))
        return;
    const float c = brightest(ME_TEXEL(source, x, y));
    volatile __global float* ends = ME_BUFFER_AT(float, pair);
    atomicMinFloat(&ends[0], c);
    atomicMaxFloat(&ends[1], c);
}

__kernel void div_deviceRangeSecond(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out), ME_BUFFER(pair),
                                    ME_PARAMS(MePassHeader, params)) {
    ME_PIXEL_ITEM(*params, out);
    const __global float* ends = ME_BUFFER_AT(float, pair);
    ME_WRITE(out, x, y, stretchColour(ME_SAMPLE(source, p.x, p.y), ends[0], ends[1]));
}

// The source moved by (a, b) whole pixels.
__kernel void div_twoInteger(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                             ME_PARAMS(TwoFactorParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    ME_WRITE(out, x, y,
             ME_SAMPLE(source, p.x - params->a / params->header.width,
                       p.y - params->b / params->header.height));
}

// The mean of two power curves per colour channel, alpha kept.
__kernel void div_powerPair(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(PowerPairParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    const __global float* e = params->first;
    const __global float* f = params->second;
    ME_WRITE(out, x, y,
             ME_FLOAT4(0.5f * (powerOf(s.x, e[0]) + powerOf(s.x, f[0])),
                       0.5f * (powerOf(s.y, e[1]) + powerOf(s.y, f[1])),
                       0.5f * (powerOf(s.z, e[2]) + powerOf(s.z, f[2])), s.w));
}

// The first curve on the first input, the second on the second input, averaged.
__kernel void div_twoInputPowerPair(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                                    ME_WRITE_TEXTURE(out), ME_PARAMS(PowerPairParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 a = ME_SAMPLE(first, p.x, p.y);
    const float4 b = ME_SAMPLE(second, p.x, p.y);
    const __global float* e = params->first;
    const __global float* f = params->second;
    ME_WRITE(out, x, y,
             ME_FLOAT4(0.5f * (powerOf(a.x, e[0]) + powerOf(b.x, f[0])),
                       0.5f * (powerOf(a.y, e[1]) + powerOf(b.y, f[1])),
                       0.5f * (powerOf(a.z, e[2]) + powerOf(b.z, f[2])), a.w));
}

// The source mixed with a copy of itself moved by (dx, dy) in normalised coordinates.
__kernel void div_directionalOffset(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                                    ME_PARAMS(OffsetParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    const float4 moved = ME_SAMPLE(source, p.x + params->dx, p.y + params->dy);
    ME_WRITE(out, x, y, mix(moved, s, params->keep));
}

// The source masked by the shape; the follow-up blur softens it.
__kernel void div_shapeAndBlur(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                               ME_PARAMS(ShapeAndBlurParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float d = shapeDistance(&params->shape, p);
    const float cover = shapeCoverage(&params->shape, d, params->header.height);
    ME_WRITE(out, x, y, ME_SAMPLE(source, p.x, p.y) * cover);
}

// The source scaled by valueA inside the shape and by valueB outside.
__kernel void div_shape(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                        ME_PARAMS(ShapeParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float d = shapeDistance(&params->shape, p);
    const float cover = shapeCoverage(&params->shape, d, params->header.height);
    ME_WRITE(out, x, y, ME_SAMPLE(source, p.x, p.y) * mix(params->valueB, params->valueA, cover));
}

// From the first input to the second inside the shape, by valueA plus the pulse times valueB;
// a count above 0 ripples the weight in that many rings per unit of distance from the edge.
__kernel void div_timedShape(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second), ME_WRITE_TEXTURE(out),
                             ME_PARAMS(TimedShapeParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float d = shapeDistance(&params->shape, p);
    const float cover = shapeCoverage(&params->shape, d, params->header.height);
    const float ripple =
        params->count > 0.0f ? 0.5f + 0.5f * cos(2.0f * M_PI_F * params->count * d) : 1.0f;
    const float w =
        cover * clamp(params->valueA + params->valueB * params->pulse * ripple, 0.0f, 1.0f);
    ME_WRITE(out, x, y, mix(ME_SAMPLE(first, p.x, p.y), ME_SAMPLE(second, p.x, p.y), w));
}

// The two inputs mixed by the header value, plus the second input's difference across one
// texel step times the weight: an emboss of the second over the mix.
__kernel void div_twoInputTexel(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                                ME_WRITE_TEXTURE(out), ME_PARAMS(TwoInputTexelParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 a = ME_SAMPLE(first, p.x, p.y);
    const float4 b = ME_SAMPLE(second, p.x, p.y);
    const float4 ahead = ME_SAMPLE(second, p.x + params->texelX, p.y + params->texelY);
    const float4 behind = ME_SAMPLE(second, p.x - params->texelX, p.y - params->texelY);
    ME_WRITE(out, x, y, mix(a, b, params->header.value) + (ahead - behind) * params->weight);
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
