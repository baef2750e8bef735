// GPU program "LPPo": the region copy and region blend passes of the texture upload.
//
// Offsets are in pixels of the launch region, whose row 0 is the texture's row 0; the host has
// already measured them from the region's top or bottom (relativeRect), so no kernel flips.

typedef struct {
    MePassHeader header;
    int sourceX; // the source's corner in the region
    int sourceY;
    int sourceWidth;
    int sourceHeight;
    uint texel;        // read through the sampler at texel centres
    float texelWidth;  // 1 / sourceWidth when texel is set
    float texelHeight; // 1 / sourceHeight when texel is set
    float scale;       // carried for the record: the copy keeps size and brightness
    uint topDown;
    uint scaleFlag;
    uint last;        // transparent outside the source, else untouched there
    int formatIndex;
} RegionCopyParams;

__kernel void ppo_regionCopy(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(target),
                             ME_PARAMS(RegionCopyParams, p)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= p->header.width || y >= p->header.height)
        return;
    const int sx = x - p->sourceX;
    const int sy = y - p->sourceY;
    if (sx < 0 || sy < 0 || sx >= p->sourceWidth || sy >= p->sourceHeight) {
        if (p->last)
            ME_WRITE(target, x, y, (float4)(0.0f));
        return;
    }
    const float4 c = p->texel ? ME_SAMPLE(source, (sx + 0.5f) * p->texelWidth,
                                          (sy + 0.5f) * p->texelHeight)
                              : ME_TEXEL(source, sx, sy);
    ME_WRITE(target, x, y, c);
}

typedef struct {
    MePassHeader header;
    int targetX; // the rectangle drawn, in the region
    int targetY;
    int targetWidth;
    int targetHeight;
    int sourceX; // the rectangle read, in source pixels, the source's pixel 0 at the region's
    int sourceY;
    int sourceWidth;
    int sourceHeight;
    float value; // zoom about the target's centre when zoomed is set
    uint topDown;
    uint zoomed;
    uint last; // transparent outside the target, else untouched there
    int formatIndex;
} RegionBlendParams;

// The source rectangle stretched over the target rectangle, sampled through the source's
// sampler: its filter and address modes decide between texels and beyond the source's edges.
__kernel void ppo_regionBlend(ME_READ_TEXTURE(source), ME_WRITE_TEXTURE(target),
                              ME_PARAMS(RegionBlendParams, p)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= p->header.width || y >= p->header.height)
        return;
    const int tx = x - p->targetX;
    const int ty = y - p->targetY;
    if (tx < 0 || ty < 0 || tx >= p->targetWidth || ty >= p->targetHeight) {
        if (p->last)
            ME_WRITE(target, x, y, (float4)(0.0f));
        return;
    }
    float2 t = (float2)((tx + 0.5f) / p->targetWidth, (ty + 0.5f) / p->targetHeight);
    if (p->zoomed && p->value > 0.0f)
        t = 0.5f + (t - 0.5f) / p->value;
    const float2 s = (float2)(p->sourceX, p->sourceY) +
                     t * (float2)(p->sourceWidth, p->sourceHeight);
    const int2 size = (int2)(ME_TEXTURE_WIDTH(source), ME_TEXTURE_HEIGHT(source));
    ME_WRITE(target, x, y, ME_SAMPLE(source, s.x / size.x, s.y / size.y));
}
