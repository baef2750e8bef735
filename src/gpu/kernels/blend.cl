// GPU program "LBle": the scalar, multi-input and overlay image passes.

typedef struct {
    MePassHeader header;
    float a, b, c;
} ThreeScalarParams;

typedef struct {
    MePassHeader header;
    float a;
} OneScalarParams;

typedef struct {
    MePassHeader header;
    float a;
    int flag;
} ScalarFlagParams;

typedef struct {
    MePassHeader header;
    float amount; // already pulsed by the host
    float phase;
} PulsedAmountParams;

typedef struct {
    MePassHeader header;
    int dx, dy; // the overlay's corner in the region, measured from the bottom
    int width, height;
} OverlayParams;

ME_FN float bleGrade(float c, float contrast, float brightness) {
    return (c - 0.5f) * contrast + 0.5f + brightness;
}

// Contrast a and brightness b about mid-grey, then saturation c about the channels' mean.
__kernel void ble_threeScalar(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                              ME_PARAMS(ThreeScalarParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    const float b = bleGrade(s.x, params->a, params->b);
    const float g = bleGrade(s.y, params->a, params->b);
    const float r = bleGrade(s.z, params->a, params->b);
    const float m = (b + g + r) / 3.0f;
    ME_WRITE(out, x, y,
             ME_FLOAT4(mix(m, b, params->c), mix(m, g, params->c), mix(m, r, params->c), s.w));
}

// The source's alpha scaled.
__kernel void ble_oneScalar(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                            ME_PARAMS(OneScalarParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    ME_WRITE(out, x, y, ME_FLOAT4(s.x, s.y, s.z, s.w * params->a));
}

// The colour channels inverted by the amount a; the flag inverts alpha too.
__kernel void ble_scalarFlag(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                             ME_PARAMS(ScalarFlagParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    const float a = params->a;
    ME_WRITE(out, x, y,
             ME_FLOAT4(mix(s.x, 1.0f - s.x, a), mix(s.y, 1.0f - s.y, a), mix(s.z, 1.0f - s.z, a),
                       params->flag ? mix(s.w, 1.0f - s.w, a) : s.w));
}

// The colour brightened and darkened by a wave along x that the phase moves.
__kernel void ble_pulsedAmount(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(out),
                               ME_PARAMS(PulsedAmountParams, params)) {
    ME_PIXEL_ITEM(params->header, out);
    const float4 s = ME_SAMPLE(source, p.x, p.y);
    const float m = 1.0f + params->amount * cos(2.0f * M_PI_F * (p.x - params->phase));
    ME_WRITE(out, x, y, ME_FLOAT4(s.x * m, s.y * m, s.z * m, s.w));
}

// From the first input to the second where the third is opaque.
__kernel void ble_threeInput(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                             ME_READ_TEXTURE(third), ME_WRITE_TEXTURE(out),
                             ME_PARAMS(MePassHeader, params)) {
    ME_PIXEL_ITEM(*params, out);
    ME_WRITE(
        out, x, y,
        mix(ME_SAMPLE(first, p.x, p.y), ME_SAMPLE(second, p.x, p.y), ME_SAMPLE(third, p.x, p.y).w));
}

// The second input over the first.
__kernel void ble_twoInput(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second), ME_WRITE_TEXTURE(out),
                           ME_PARAMS(MePassHeader, params)) {
    ME_PIXEL_ITEM(*params, out);
    ME_WRITE(out, x, y, meOver(ME_SAMPLE(second, p.x, p.y), ME_SAMPLE(first, p.x, p.y)));
}

// The overlay over the frame inside the overlay's rectangle, the frame elsewhere. The overlay
// texture holds a top-down picture, so its row 0 goes to the rectangle's top row.
__kernel void ble_overlay(ME_READ_TEXTURE(frame), ME_READ_TEXTURE(overlay), ME_WRITE_TEXTURE(out),
                          ME_PARAMS(OverlayParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float4 f = ME_TEXEL(frame, min(x, (int)ME_TEXTURE_WIDTH(frame) - 1),
                              min(y, (int)ME_TEXTURE_HEIGHT(frame) - 1));
    const int ox = x - params->dx;
    const int oy = params->height - 1 - (y - params->dy);
    const bool inside = ox >= 0 && ox < params->width && oy >= 0 && oy < params->height &&
                        ox < ME_TEXTURE_WIDTH(overlay) && oy < ME_TEXTURE_HEIGHT(overlay);
    ME_WRITE(out, x, y, inside ? meOver(ME_TEXEL(overlay, ox, oy), f) : f);
}
