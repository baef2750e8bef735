// GPU program "LTex": the generators, which make a coverage pattern v in [0, 1] from geometry
// alone and write (v, v, v, v), and the premultiply pass.

// ---- The jittered generators: the centre arrives relative to (0.5, 0.5) ----

typedef struct {
    MePassHeader header;
    float c[2], fit[2], lo, hi, sinA, cosA, size, count;
    int flag1, flag2, jitters;
    float jitterScale[2];
} LinearRampParams;

typedef struct {
    MePassHeader header;
    float sinA, cosA, fit[2], size, c[2], count;
    int flag1, flag2;
    float extent;
    int jitters;
} BoxParams;

typedef struct {
    MePassHeader header;
    float aspect, sinA, cosA, size, c[2], count;
    int flag1, flag2;
    float far, edge, a, b, cosAngleA, sinAngleA, cosAngleB, sinAngleB, scale;
    int jitters;
} StarParams;

typedef struct {
    MePassHeader header;
    float aspect, size, c[2], count;
    int flag1, flag2;
    float far;
    int jitters;
} CircleParams;

typedef struct {
    MePassHeader header;
    float aspect, phase, c[2], count;
    int flag1, flag2, jitters;
} ConicParams;

typedef struct {
    MePassHeader header;
    float aspect, phase, size, c[2], count;
    int flag1, flag2, jitters;
} SpiralParams;

ME_FN float2 genPixel(int x, int y, int width, int height) {
    return ME_FLOAT2((x + 0.5f) / width, (y + 0.5f) / height);
}

// The offset of p from a centre given relative to (0.5, 0.5).
ME_FN float2 genOffset(float2 p, const __global float* c) {
    return ME_FLOAT2(p.x - 0.5f - c[0], p.y - 0.5f - c[1]);
}

// Turned by the angle of (sin, cos): the pattern's own axes.
ME_FN float2 genTurn(float2 d, float sinA, float cosA) {
    return ME_FLOAT2(d.x * cosA - d.y * sinA, d.x * sinA + d.y * cosA);
}

// t repeated `count` times (mirrored when flag2 is set) or clamped, raised to the exponent,
// inverted when flag1 is set.
ME_FN float genFinish(float t, float count, int flag1, int flag2, float exponent) {
    float v;
    if (count > 0.0f) {
        const float u = t * count;
        v = flag2 != 0 ? 1.0f - fabs(2.0f * (u * 0.5f - floor(u * 0.5f)) - 1.0f) : u - floor(u);
    } else {
        v = clamp(t, 0.0f, 1.0f);
    }
    v = pow(v, exponent);
    return flag1 != 0 ? 1.0f - v : v;
}

ME_FN float4 genCoverage(float v) {
    return ME_FLOAT4(v, v, v, v);
}

// The body of a jittered generator: the mean of a pattern over the jitter table's offsets
// (scaled), one sample q per entry, written as coverage.
#define GEN_JITTERED_BODY(params, out, table, scaleX, scaleY, field)                               \
    const int x = ME_X;                                                                            \
    const int y = ME_Y;                                                                            \
    if (ME_OUTSIDE((params)->header, out, x, y))                                                   \
        return;                                                                                    \
    const float2 p = genPixel(x, y, (params)->header.width, (params)->header.height);              \
    __global const float* offsets = ME_BUFFER_AT(float, table);                                    \
    const int jitters = (params)->jitters;                                                         \
    float sum = 0.0f;                                                                              \
    for (int j = 0; j < jitters; ++j) {                                                            \
        const float2 q =                                                                           \
            ME_FLOAT2(p.x + offsets[2 * j] * (scaleX), p.y + offsets[2 * j + 1] * (scaleY));       \
        sum += (field);                                                                            \
    }                                                                                              \
    ME_WRITE(out, x, y, genCoverage(jitters > 0 ? sum / jitters : 0.0f))

ME_FN float linearRamp(float2 q, __global const LinearRampParams* k) {
    const float2 d = genOffset(q, k->c);
    const float s = 0.5f + d.x * k->sinA * k->fit[0] + d.y * k->cosA * k->fit[1];
    const float t = (s - k->lo) / (k->hi - k->lo);
    return genFinish(t, k->count, k->flag1, k->flag2, k->size);
}

__kernel void tex_generator77(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(LinearRampParams, params)) {
    GEN_JITTERED_BODY(params, out, table, params->jitterScale[0], params->jitterScale[1],
                      linearRamp(q, params));
}

// Nested boxes (78, reaching 1 at the nearer extent) or ellipses (79, at the farther one).
ME_FN float boxRings(float2 q, __global const BoxParams* k, int round) {
    const float2 r = genTurn(genOffset(q, k->c), k->sinA, k->cosA);
    const float2 f = ME_FLOAT2(r.x * k->fit[0], r.y * k->fit[1]);
    const float reach = round ? length(f) : fmax(fabs(f.x), fabs(f.y));
    return genFinish(2.0f * reach / k->extent, k->count, k->flag1, k->flag2, k->size);
}

__kernel void tex_generator78(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(BoxParams, params)) {
    GEN_JITTERED_BODY(params, out, table, 1.0f, 1.0f, boxRings(q, params, 0));
}

__kernel void tex_generator79(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(BoxParams, params)) {
    GEN_JITTERED_BODY(params, out, table, 1.0f, 1.0f, boxRings(q, params, 1));
}

// The signed distance to a star of `sides` points (a regular polygon when B = A) of outer
// radius `far`: the sector of angle 2A folded onto its half, then the distance to its edge.
ME_FN float starDistance(float2 r, __global const StarParams* k) {
    const float sector = atan2(r.x, r.y);
    const float bn = sector - 2.0f * k->a * floor(sector / (2.0f * k->a)) - k->a;
    const float len = length(r);
    float2 q = ME_FLOAT2(len * cos(bn), len * fabs(sin(bn)));
    q -= k->far * ME_FLOAT2(k->cosAngleA, k->sinAngleA);
    const float2 e = ME_FLOAT2(k->cosAngleB, k->sinAngleB);
    q += e * clamp(-dot(q, e), 0.0f, k->far * k->sinAngleA / k->sinAngleB);
    return length(q) * sign(q.x);
}

ME_FN float star(float2 q, __global const StarParams* k) {
    const float2 d = genOffset(q, k->c);
    const float2 r = genTurn(ME_FLOAT2(d.x * k->aspect, d.y), k->sinA, k->cosA);
    return genFinish((starDistance(r, k) + k->edge) / k->scale, k->count, k->flag1, k->flag2,
                     k->size);
}

__kernel void tex_generator80(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(StarParams, params)) {
    GEN_JITTERED_BODY(params, out, table, 1.0f, 1.0f, star(q, params));
}

ME_FN float circle(float2 q, __global const CircleParams* k) {
    const float2 d = genOffset(q, k->c);
    const float reach = length(ME_FLOAT2(d.x * k->aspect, d.y));
    return genFinish(2.0f * reach / k->far, k->count, k->flag1, k->flag2, k->size);
}

__kernel void tex_generator81(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(CircleParams, params)) {
    GEN_JITTERED_BODY(params, out, table, 1.0f, 1.0f, circle(q, params));
}

// The turn about the centre, in [0, 1), counter-clockwise from +x.
ME_FN float genTurns(float2 d, float aspect) {
    const float turns = atan2(d.y, d.x * aspect) / (2.0f * M_PI_F);
    return turns - floor(turns);
}

ME_FN float conic(float2 q, __global const ConicParams* k) {
    const float t = genTurns(genOffset(q, k->c), k->aspect) + k->phase;
    return genFinish(t - floor(t), k->count, k->flag1, k->flag2, 1.0f);
}

__kernel void tex_generator82(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(ConicParams, params)) {
    GEN_JITTERED_BODY(params, out, table, 1.0f, 1.0f, conic(q, params));
}

ME_FN float spiral(float2 q, __global const SpiralParams* k) {
    const float2 d = genOffset(q, k->c);
    const float reach = length(ME_FLOAT2(d.x * k->aspect, d.y));
    const float t = genTurns(d, k->aspect) + k->phase + reach / k->size;
    return genFinish(t - floor(t), k->count, k->flag1, k->flag2, 1.0f);
}

__kernel void tex_generator83(ME_WRITE_TEXTURE(out), ME_BUFFER(table),
                              ME_PARAMS(SpiralParams, params)) {
    GEN_JITTERED_BODY(params, out, table, 1.0f, 1.0f, spiral(q, params));
}

// ---- The plain generators: the centre as given, the header value shifts the pattern ----

typedef struct {
    MePassHeader header;
    float aspect, sinA, cosA, centre[2], flag, u;
} StripeParams;

typedef struct {
    MePassHeader header;
    float aspect, sinA, cosA, centre[2], width, flag, u, softness;
} SoftLineParams;

typedef struct {
    MePassHeader header;
    float aspect, sinA, cosA, centre[2], size, flag, u1, u2, u3, u4, u5, u6;
} SuperellipseParams;

typedef struct {
    MePassHeader header;
    float aspect, sinA, cosA, centre[2], size, flag, u;
} RingParams;

typedef struct {
    MePassHeader header;
    float aspect, sinA, cosA, centre[2], size;
    int flag;
    float u2, u1, reach, step;
    int k;
} RaysParams;

typedef struct {
    MePassHeader header;
    int flag;
} PremultiplyParams;

// p's offset from the centre with x in units of the height, turned onto the pattern's axes.
ME_FN float2 plainAxes(int x, int y, __global const MePassHeader* h, float aspect,
                       const __global float* centre, float sinA, float cosA) {
    const float2 p = genPixel(x, y, h->width, h->height);
    return genTurn(ME_FLOAT2((p.x - centre[0]) * aspect, p.y - centre[1]), sinA, cosA);
}

ME_FN float plainInvert(float v, float flag) {
    return flag != 0.0f ? 1.0f - v : v;
}

// Stripes across the direction: a cosine wave of u periods per unit, a square one with flag.
__kernel void tex_generator84(ME_WRITE_TEXTURE(out), ME_PARAMS(StripeParams, params)) {
    const int x = ME_X, y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 r = plainAxes(x, y, &params->header, params->aspect, params->centre, params->sinA,
                               params->cosA);
    const float wave = 0.5f + 0.5f * cos(2.0f * M_PI_F * (r.y * params->u + params->header.value));
    ME_WRITE(out, x, y, genCoverage(params->flag != 0.0f ? step(0.5f, wave) : wave));
}

// A line through the centre along the direction, moved across by the header value: full at
// its middle, falling to 0 at `width`, its edge sharpened by the softness term, scaled by u.
__kernel void tex_generator85(ME_WRITE_TEXTURE(out), ME_PARAMS(SoftLineParams, params)) {
    const int x = ME_X, y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 r = plainAxes(x, y, &params->header, params->aspect, params->centre, params->sinA,
                               params->cosA);
    const float e = fabs(r.x - params->header.value) / params->width;
    const float v = clamp((1.0f - e) * params->softness, 0.0f, 1.0f) * params->u;
    ME_WRITE(out, x, y, genCoverage(plainInvert(v, params->flag)));
}

// A superellipse of half sizes (u1, u2) x size and exponent u5: norm f, coverage
// clamp((u3 - f) * u6 / u4 + 0.5, 0, 1), so u3 is the edge and u4 / u6 its width; the header
// value grows it.
__kernel void tex_generator86(ME_WRITE_TEXTURE(out), ME_PARAMS(SuperellipseParams, params)) {
    const int x = ME_X, y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 r = plainAxes(x, y, &params->header, params->aspect, params->centre, params->sinA,
                               params->cosA);
    const float n = fmax(params->u5, 1.0f);
    const float qx = fabs(r.x) / fmax(params->u1 * params->size, 1e-6f);
    const float qy = fabs(r.y) / fmax(params->u2 * params->size, 1e-6f);
    const float f = pow(pow(qx, n) + pow(qy, n), 1.0f / n) - params->header.value;
    const float v = clamp((params->u3 - f) * params->u6 / params->u4 + 0.5f, 0.0f, 1.0f);
    ME_WRITE(out, x, y, genCoverage(plainInvert(v, params->flag)));
}

// A ring of radius size (plus the header value) and half width u, turned ellipses included.
__kernel void tex_generator87(ME_WRITE_TEXTURE(out), ME_PARAMS(RingParams, params)) {
    const int x = ME_X, y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 r = plainAxes(x, y, &params->header, params->aspect, params->centre, params->sinA,
                               params->cosA);
    const float ring = fabs(length(r) - params->size - params->header.value);
    const float v = clamp(1.0f - ring / fmax(params->u, 1e-6f), 0.0f, 1.0f);
    ME_WRITE(out, x, y, genCoverage(plainInvert(v, params->flag)));
}

// k rays about the centre: the part of each sector between u2 and u1, moved round by the step
// term and the header value, fading in over `reach` x the distance / size.
__kernel void tex_generator88(ME_WRITE_TEXTURE(out), ME_PARAMS(RaysParams, params)) {
    const int x = ME_X, y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 r = plainAxes(x, y, &params->header, params->aspect, params->centre, params->sinA,
                               params->cosA);
    float s = genTurns(r, 1.0f) * (float)max(params->k, 1) + params->step + params->header.value;
    s -= floor(s);
    const float inRay = s >= params->u2 && s < params->u1 ? 1.0f : 0.0f;
    const float fade = clamp(params->reach * length(r) / params->size, 0.0f, 1.0f);
    const float v = inRay * fade;
    ME_WRITE(out, x, y, genCoverage(params->flag != 0 ? 1.0f - v : v));
}

// The input, its colour multiplied by its alpha when the flag is set.
__kernel void tex_flag89(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                         ME_PARAMS(PremultiplyParams, params)) {
    const int x = ME_X, y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 p = genPixel(x, y, params->header.width, params->header.height);
    const float4 s = ME_SAMPLE(in, p.x, p.y);
    const float m = params->flag != 0 ? s.w : 1.0f;
    ME_WRITE(out, x, y, ME_FLOAT4(s.x * m, s.y * m, s.z * m, s.w));
}
