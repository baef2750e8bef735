// GPU program "LOvr": the point-centred pass, the two-colour shape and the primitive list.

// ---- The point-centred pass and the two-colour shape ----

typedef struct {
    MePassHeader header;
    float pointX, pointY;
    float texelX;   // a pixel along x, normalised
    float texelY;   // the same length along y: texelX times the aspect
    float dots[12]; // six dot offsets (x, y) from the point, normalised
    float inverseAspect;
    float colour[4]; // blue, green, red, alpha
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
        ME_FLOAT4(params->colour[0], params->colour[1], params->colour[2], params->colour[3]);
    ME_WRITE(out, x, y, mix(ME_SAMPLE(source, p.x, p.y), colour, fmin(cover, 1.0f)));
}

ME_FN float4 ovrColour(__global const float* c) {
    return ME_FLOAT4(c[0], c[1], c[2], c[3]);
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
        const float2 qs = meShapeFrame(ME_FLOAT2(p.x - s->shadowX, p.y - s->shadowY), s->aspect,
                                       s->sine, s->cosine, s->x, s->y);
        k = s->outlineCorners;
        const float d = meRoundedBoxDistance(qs, s->body[2], s->body[3], k[0], k[1], k[2], k[3]);
        const float shade = s->shadowOpacity * meCoverage(d, 1.0f / s->shadowSoftness);
        c = mix(c, ME_FLOAT4(0.0f, 0.0f, 0.0f, 1.0f), shade);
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

// ---- The primitive list (entry 46) ----
//
// Each output pixel starts from the input texel and has every primitive of the cell buffer
// drawn over it in list order. Distances are in output heights, with x scaled by the list's
// aspect so that they are the same in both directions; a shape's ink is where its signed
// distance d is at most 0, and its coverage ramps from 0 at d = 0 to 1 at d = -softness *
// lineUnit. Texture channels are blue, green, red, alpha; colour cells are red, green, blue,
// opacity.

typedef struct {
    float value;
    int width;
    int height;
    int effectFlag;
    int passIndex;
    int pixelX;
    int pixelY;
    float aspect;
    float lineUnit;
    float halfLineUnit;
    float inverseLineUnit;
    float softness;
    int count;
} PrimitiveListParams;

#define PRIM_MAX_SAMPLES 256
#define PRIM_MARKER_ARM 6.0f // half the length of a marker's arms, in line units
#define PRIM_DASH 8.0f       // period of a flagged stroke's dashes, in line units; half is ink

// Distance from p to the segment from a to b.
ME_FN float primSegmentDistance(float2 p, float2 a, float2 b) {
    const float2 ab = b - a;
    const float len2 = dot(ab, ab);
    const float t = len2 > 0.0f ? clamp(dot(p - a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    return length(p - (a + t * ab));
}

// Signed distance to a box of halfLine size h centred at the origin, corners rounded by r.
ME_FN float primBoxDistance(float2 l, float2 h, float r) {
    r = clamp(r, 0.0f, min(h.x, h.y));
    const float2 q = fabs(l) - h + ME_FLOAT2(r, r);
    return length(fmax(q, ME_FLOAT2(0.0f, 0.0f))) + fmin(fmax(q.x, q.y), 0.0f) - r;
}

// 1 on the ink halfLine of each dash period, 0 between.
ME_FN float primDash(float along, float lineUnit) {
    const float period = PRIM_DASH * lineUnit;
    return along - floor(along / period) * period < 0.5f * period ? 1.0f : 0.0f;
}

// Cells a primitive takes, or 0 for an unknown type, which ends the list.
ME_FN int primCells(int type, __global const float* c) {
    switch (type) {
    case 1:
        return 16;
    case 2:
        return 14;
    case 3:
        return 10;
    case 4:
        return 22;
    case 5:
        return 24 + 2 * clamp((int)c[23], 0, PRIM_MAX_SAMPLES);
    case 6:
        return 10;
    case 7:
        return 12;
    default:
        return 0;
    }
}

// Coverage of pixel p (aspect space) by the primitive whose cells start at c.
ME_FN float primCoverage(int type, __global const float* c, float2 p,
                         __global const PrimitiveListParams* k) {
    const float a = k->aspect;
    const float lu = k->lineUnit;
    const float halfLine = k->halfLineUnit;
    const float ramp = k->inverseLineUnit / k->softness; // coverage per unit of -d
    const bool dashed = c[5] != 0.0f;
    float d = 1.0f;     // the stroke or outline
    float fill = 0.0f;  // opacity of an inside fill
    float fillD = 1.0f; // its signed distance
    float along = 0.0f; // position along the stroke, for dashes
    switch (type) {
    case 1: { // marker: two arms through the centre
        const float2 centre = ME_FLOAT2(c[6] * a, c[7]);
        const float reach = PRIM_MARKER_ARM * lu + halfLine;
        if (fabs(p.x - centre.x) > reach || fabs(p.y - centre.y) > reach)
            return 0.0f;
        const float2 q = p - centre;
        const float arm = PRIM_MARKER_ARM * lu;
        for (int i = 0; i < 2; ++i) {
            const float2 dir = ME_FLOAT2(c[8 + 4 * i], c[9 + 4 * i]);
            const float di = primSegmentDistance(q, -arm * dir, arm * dir) - halfLine;
            if (di < d) {
                d = di;
                along = dot(q, dir) + arm;
            }
        }
        break;
    }
    case 2: { // line: a stroke between two x-scaled points
        const float2 s = ME_FLOAT2(c[6], c[7]);
        const float2 e = ME_FLOAT2(c[8], c[9]);
        if (p.x < fmin(s.x, e.x) - halfLine || p.x > fmax(s.x, e.x) + halfLine ||
            p.y < fmin(s.y, e.y) - halfLine || p.y > fmax(s.y, e.y) + halfLine)
            return 0.0f;
        d = primSegmentDistance(p, s, e) - halfLine;
        along = length(p - s);
        break;
    }
    case 3: { // disc: filled, or its outline when the outline cell is set
        const float2 centre = ME_FLOAT2(c[6] * a, c[7]);
        const float r = c[8];
        const float2 q = fabs(p - centre);
        if (q.x > r + halfLine || q.y > r + halfLine)
            return 0.0f;
        const float dist = length(q);
        if (dist > r + halfLine)
            return 0.0f;
        if (c[9] != 0.0f) {
            d = fabs(dist - r) - halfLine;
            along = atan2(p.y - centre.y, p.x - centre.x) * r;
        } else {
            d = dist - r;
        }
        break;
    }
    case 4: { // rotated rectangle: border inside its edges, fill of opacity `value`
        const float2 pos = ME_FLOAT2(c[6], c[7]);
        const float2 h = ME_FLOAT2(c[8], c[9]);
        const float s = c[10];
        const float2 anchor = ME_FLOAT2(c[11], c[12]);
        const float sn = c[13], cs = c[14];
        const float2 pivot = ME_FLOAT2(c[15], c[16]);
        // Undo the scaling about the anchor, then the rotation about the pivot.
        const float2 n = ME_FLOAT2(p.x / a, p.y);
        const float2 u = (n - anchor) / s + anchor;
        const float X = (u.x - pivot.x) * a;
        const float Y = u.y - pivot.y;
        const float2 l =
            ME_FLOAT2(X * cs - Y * sn - (pos.x - pivot.x) * a, X * sn + Y * cs - (pos.y - pivot.y));
        if (fabs(l.x) > h.x + lu / s || fabs(l.y) > h.y + lu / s)
            return 0.0f;
        const int corner = (l.x < 0.0f ? 1 : 0) + (l.y < 0.0f ? 2 : 0);
        const float sd = primBoxDistance(l, h, c[17 + corner]) * s;
        d = fmax(sd, -sd - lu);
        along = (fabs(l.x) + fabs(l.y)) * s;
        fill = c[21];
        fillD = sd;
        break;
    }
    case 5: { // segment: stroke, arrowhead wings, sample dots
        const float2 st = ME_FLOAT2(c[6], c[7]);
        const float2 e = ME_FLOAT2(c[8], c[9]);
        const float2 wa = ME_FLOAT2(c[14], c[15]);
        const float2 wb = ME_FLOAT2(c[18], c[19]);
        const float dotRadius = 0.5f * c[22];
        const int n = clamp((int)c[23], 0, PRIM_MAX_SAMPLES);
        const float reach = fmax(halfLine, dotRadius);
        const float minX = fmin(fmin(st.x, e.x), fmin(wa.x, wb.x)) - reach;
        const float maxX = fmax(fmax(st.x, e.x), fmax(wa.x, wb.x)) + reach;
        const float minY = fmin(fmin(st.y, e.y), fmin(wa.y, wb.y)) - reach;
        const float maxY = fmax(fmax(st.y, e.y), fmax(wa.y, wb.y)) + reach;
        const bool near = p.x >= minX && p.x <= maxX && p.y >= minY && p.y <= maxY;
        float best = 1.0f;
        if (near) {
            d = primSegmentDistance(p, st, e) - halfLine;
            along = length(p - st);
            best = fmin(primSegmentDistance(p, wa, e), primSegmentDistance(p, wb, e)) - halfLine;
        }
        // Samples may lie off the stroke when an easing overshoots.
        for (int i = 0; i < n; ++i)
            best = fmin(best, length(p - ME_FLOAT2(c[24 + 2 * i], c[25 + 2 * i])) - dotRadius);
        const float solid = clamp(-best * ramp, 0.0f, 1.0f);
        const float stroke = clamp(-d * ramp, 0.0f, 1.0f) * (dashed ? primDash(along, lu) : 1.0f);
        return fmax(solid, stroke);
    }
    case 6: { // ring: between the inner and the outer radius
        const float2 centre = ME_FLOAT2(c[6] * a, c[7]);
        const float2 q = fabs(p - centre);
        if (q.x > c[8] || q.y > c[8])
            return 0.0f;
        const float dist = length(q);
        d = fmax(dist - c[8], c[9] - dist);
        along = 0.0f;
        break;
    }
    case 7: { // box: fill of opacity A, border B line units wide inside its edges
        const float2 centre = ME_FLOAT2(c[6] * a, c[7]);
        const float2 h = ME_FLOAT2(c[8], c[9]);
        const float2 l = p - centre;
        if (fabs(l.x) > h.x || fabs(l.y) > h.y)
            return 0.0f;
        const float sd = primBoxDistance(l, h, 0.0f);
        const float border = fmax(c[11], 0.0f) * lu;
        d = border > 0.0f ? fmax(sd, -sd - border) : 1.0f;
        along = fabs(l.x) + fabs(l.y);
        fill = c[10];
        fillD = sd;
        break;
    }
    default:
        return 0.0f;
    }
    const float stroke = clamp(-d * ramp, 0.0f, 1.0f) * (dashed ? primDash(along, lu) : 1.0f);
    return fmax(stroke, fill * clamp(-fillD * ramp, 0.0f, 1.0f));
}

__kernel void ovr_primitiveList(ME_READ_TEXTURE(input), ME_WRITE_TEXTURE(output), ME_BUFFER(cells),
                                ME_PARAMS(PrimitiveListParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, output, x, y))
        return;
    float4 colour = ME_TEXEL(input, min(x, (int)ME_TEXTURE_WIDTH(input) - 1),
                             min(y, (int)ME_TEXTURE_HEIGHT(input) - 1));
    const float2 p =
        ME_FLOAT2((x + 0.5f) / params->width * params->aspect, (y + 0.5f) / params->height);
    __global const float* c = ME_BUFFER_AT(float, cells);
    for (int i = 0; i < params->count; ++i) {
        const int type = (int)c[0];
        const int size = primCells(type, c);
        if (size == 0)
            break;
        const float alpha = primCoverage(type, c, p, params) * c[4];
        if (alpha > 0.0f) {
            const float4 ink = ME_FLOAT4(c[3], c[2], c[1], 1.0f);
            const float rest = 1.0f - alpha;
            colour = ME_FLOAT4(ink.x * alpha + colour.x * rest, ink.y * alpha + colour.y * rest,
                               ink.z * alpha + colour.z * rest, alpha + colour.w * rest);
        }
        c += size;
    }
    ME_WRITE(output, x, y, colour);
}
