// GPU program "LWip": the pulsed passes. The header value is the phase; P below is the pulse
// the host computed from it. Colours are B, G, R, A like the textures.

typedef struct {
    MePassHeader header;
    float waves; // n
    float b;
    float c;
    float glow;  // d
    float gain;  // b * kPulseGain + 1
    float angle; // phase * 2 kAngleSpan
    float pulse;
} Pulse90Params;

typedef struct {
    MePassHeader header;
    float aspect;
    float pulse;
    float b;
    float rings; // m
    float shift; // d
} Pulse91Params;

typedef struct {
    MePassHeader header;
    float red, green, blue, alpha;
    float aspect;
    float pulse;
    float w;
    float b;
    float c;
    float g;
    float h;
} Pulse92Params;

ME_FN float2 pulseCentre(int x, int y, int width, int height) {
    return ME_FLOAT2((x + 0.5f) / width, (y + 0.5f) / height);
}

// Distance from the picture's centre, with x in units of the height.
ME_FN float pulseRadius(float2 p, float aspect) {
    return length(ME_FLOAT2((p.x - 0.5f) * aspect, p.y - 0.5f));
}

// The input's colour scaled by a wave travelling along x, plus a glow that follows its alpha.
__kernel void wip_pulse90(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out),
                          ME_PARAMS(Pulse90Params, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 p = pulseCentre(x, y, params->header.width, params->header.height);
    const float4 s = ME_SAMPLE(in, p.x, p.y);
    const float m =
        params->gain + params->pulse * cos(2.0f * M_PI_F * params->waves * p.x - params->angle);
    const float glow = params->glow * params->pulse * s.w;
    ME_WRITE(out, x, y, ME_FLOAT4(s.x * m + glow, s.y * m + glow, s.z * m + glow, s.w));
}

// From the first input to the second in rings about the centre that the pulse moves.
__kernel void wip_pulse91(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second), ME_WRITE_TEXTURE(out),
                          ME_PARAMS(Pulse91Params, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 p = pulseCentre(x, y, params->header.width, params->header.height);
    const float r = pulseRadius(p, params->aspect);
    const float t =
        clamp(params->b + params->pulse * cos(2.0f * M_PI_F * (params->rings * r - params->shift)),
              0.0f, 1.0f);
    ME_WRITE(out, x, y, mix(ME_SAMPLE(first, p.x, p.y), ME_SAMPLE(second, p.x, p.y), t));
}

// The first two inputs mixed by w and the pulse, then tinted towards the colour where the third
// input is opaque, by rings about the centre.
__kernel void wip_pulse92(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second), ME_READ_TEXTURE(third),
                          ME_WRITE_TEXTURE(out), ME_PARAMS(Pulse92Params, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, out, x, y))
        return;
    const float2 p = pulseCentre(x, y, params->header.width, params->header.height);
    const float4 base = mix(ME_SAMPLE(first, p.x, p.y), ME_SAMPLE(second, p.x, p.y),
                            clamp(params->w + params->pulse, 0.0f, 1.0f));
    const float r = pulseRadius(p, params->aspect);
    const float rings = params->b + params->c * cos(2.0f * M_PI_F * params->g * r + params->h);
    const float tint = clamp(rings * ME_SAMPLE(third, p.x, p.y).w, 0.0f, 1.0f);
    const float4 colour = ME_FLOAT4(params->blue, params->green, params->red, params->alpha);
    ME_WRITE(out, x, y, mix(base, colour, tint));
}
