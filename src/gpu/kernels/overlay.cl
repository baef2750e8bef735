// GPU program "LOvr": the point-centred pass, the two-colour shape and the primitive list.

// ---- The point-centred pass and the two-colour shape ----

typedef struct {
    MePassHeader header;
    float pointX, pointY;
    float texelX;      // a pixel along x, normalised
    float texelY;      // the same length along y: texelX times the aspect
    float dots[12];    // six dot offsets (x, y) from the point, normalised
    float inverseAspect;
    float colour[4];   // blue, green, red, alpha
} PointCentredParams;

typedef struct {
    MePassHeader header;
    float aspect, sine, cosine, x, y;
    int bareInset; // set: the inset area keeps the source
    float body[4]; // half sizes of the body (a, b) and of its outline (a + d, b + d)
    float bodyCorners[4];
    float outlineCorners[4];
    float inset[4]; // the same for the inset box
    float insetCorners[4];
    float insetOutlineCorners[4];
    int glow;   // above 0: a glow of the primary colour around the outline
    int shadow; // set: a drop shadow under the shape
    float shadowSoftness, glowStart, edgeSlope, glowWidth;
    float lineWidth;
    float secondary[4]; // blue, green, red, alpha
    float primary[4];
    float unused[3];
    float shadowOpacity;
    float shadowX, shadowY;
} TwoColourShapeParams;

// Six dots of one and a half pixels radius around the point, in the primary colour.
__kernel void ovr_pointCentred(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                               ME_PARAMS(PointCentredParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    float cover = 0.0f;
    for (int i = 0; i < 6; ++i) {
        const float dx = (p.x - params->pointX - params->dots[2 * i]) / params->texelX;
        const float dy = (p.y - params->pointY - params->dots[2 * i + 1]) / params->texelY;
        cover += clamp(1.5f - sqrt(dx * dx + dy * dy), 0.0f, 1.0f);
    }
    const float4 colour =
        (float4)(params->colour[0], params->colour[1], params->colour[2], params->colour[3]);
    ME_WRITE(out, x, y, mix(ME_SAMPLE(source, p.x, p.y), colour, fmin(cover, 1.0f)));
}

float4 ovrColour(__global const float* c) {
    return (float4)(c[0], c[1], c[2], c[3]);
}

// Over the source, bottom to top: a drop shadow, the outline in the secondary colour, the
// inset area in the primary one, the inset's outline in the secondary one, and a glow.
__kernel void ovr_twoColourShape(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                                 ME_PARAMS(TwoColourShapeParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    __global const TwoColourShapeParams* s = params;
    const float2 q = meShapeFrame(p, s->aspect, s->sine, s->cosine, s->x, s->y);
    const __global float* k = s->bodyCorners;
    const float body = meCoverage(
        meRoundedBoxDistance(q, s->body[0], s->body[1], k[0], k[1], k[2], k[3]), s->edgeSlope);
    k = s->outlineCorners;
    const float outlineDistance =
        meRoundedBoxDistance(q, s->body[2], s->body[3], k[0], k[1], k[2], k[3]);
    const float outline = meCoverage(outlineDistance, s->edgeSlope);
    k = s->insetCorners;
    const float inset = meCoverage(
        meRoundedBoxDistance(q, s->inset[0], s->inset[1], k[0], k[1], k[2], k[3]), s->edgeSlope);
    k = s->insetOutlineCorners;
    const float insetOutline = meCoverage(
        meRoundedBoxDistance(q, s->inset[2], s->inset[3], k[0], k[1], k[2], k[3]), s->edgeSlope);

    float4 c = ME_SAMPLE(source, p.x, p.y);
    if (s->shadow) {
        const float2 qs = meShapeFrame((float2)(p.x - s->shadowX, p.y - s->shadowY), s->aspect,
                                       s->sine, s->cosine, s->x, s->y);
        k = s->outlineCorners;
        const float d = meRoundedBoxDistance(qs, s->body[2], s->body[3], k[0], k[1], k[2], k[3]);
        const float shade = s->shadowOpacity * meCoverage(d, 1.0f / s->shadowSoftness);
        c = mix(c, (float4)(0.0f, 0.0f, 0.0f, 1.0f), shade);
    }
    const float4 secondary = ovrColour(s->secondary);
    const float4 primary = ovrColour(s->primary);
    c = mix(c, secondary, fmax(outline - body, 0.0f));
    if (!s->bareInset)
        c = mix(c, primary, inset);
    c = mix(c, secondary, fmax(insetOutline - inset, 0.0f));
    if (s->glow > 0) {
        const float fade =
            clamp(1.0f - fmax(outlineDistance - s->glowStart, 0.0f) / s->glowWidth, 0.0f, 1.0f);
        c = mix(c, primary, fade * (1.0f - outline));
    }
    ME_WRITE(out, x, y, c);
}
