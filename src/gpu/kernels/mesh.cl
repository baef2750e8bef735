// GPU program "LGeo": the mesh item passes.
//
// Entries 58 to 64 draw the triangle items of a mesh (128 bytes, 32 words each) into their
// output: every item in buffer order, skipping row placeholders, is rasterised with
// perspective-correct attributes and drawn over the pixel's background. They differ in where a
// fragment's colour and the background come from. Entry 65 has no kernel: creating it fails
// with an invalid kernel name, so a launch reports the failure and writes nothing.

typedef struct {
    float value;
    int width;
    int height;
    int effectFlag;
    int passIndex;
    int pixelX;
    int pixelY;
    int itemCount;
    int flags;     // p1: bit 0 flips v (for top-down pictures)
    int lastFloat; // float index of the last item's first float
    float opacity; // p2: multiplies every fragment's alpha
    float offsetV; // p4
    float offsetU; // p3
    float mix;     // p5: the share of the second input in a mixed fragment
} MeshItemParams;

#define MESH_ITEM_WORDS 32

typedef struct {
    float4 colour; // blue, green, red, alpha of the interpolated vertex colours
    float u, v;
    float depth; // 1 / the interpolated inverse depth
} MeshFragment;

// Edge function of p against a -> b, positive to the left.
ME_FN float meshEdge(float2 a, float2 b, float2 p) {
    return (b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x);
}

// True when the item covers p; then fills the fragment.
ME_FN bool meshCover(__global const float* it, float2 p, MeshFragment* f) {
    const float2 a = ME_FLOAT2(it[0], it[1]);
    const float2 b = ME_FLOAT2(it[2], it[3]);
    const float2 c = ME_FLOAT2(it[4], it[5]);
    if (p.x < fmin(a.x, fmin(b.x, c.x)) || p.x > fmax(a.x, fmax(b.x, c.x)) ||
        p.y < fmin(a.y, fmin(b.y, c.y)) || p.y > fmax(a.y, fmax(b.y, c.y)))
        return false;
    const float sign = it[19];
    const float wa = sign * meshEdge(b, c, p);
    const float wb = sign * meshEdge(c, a, p);
    const float wc = sign * meshEdge(a, b, p);
    const float area = wa + wb + wc;
    if (wa < 0.0f || wb < 0.0f || wc < 0.0f || area <= 0.0f)
        return false;
    const float w0 = wa / area;
    const float w1 = wb / area;
    const float w2 = wc / area;
    const float q = w0 * it[6] + w1 * it[7] + w2 * it[8];
    const float z = 1.0f / q;
    f->u = (w0 * it[9] + w1 * it[11] + w2 * it[13]) * z;
    f->v = (w0 * it[10] + w1 * it[12] + w2 * it[14]) * z;
    // Vertex colour components are red, green, blue, alpha; texels are blue, green, red, alpha.
    const float4 ca = ME_FLOAT4(it[22], it[21], it[20], it[23]);
    const float4 cb = ME_FLOAT4(it[26], it[25], it[24], it[27]);
    const float4 cc = ME_FLOAT4(it[30], it[29], it[28], it[31]);
    f->colour = (w0 * ca + w1 * cb + w2 * cc) * z;
    f->depth = z;
    return true;
}

ME_FN float4 meshOver(float4 ink, float alpha, float4 under) {
    const float rest = 1.0f - alpha;
    return ME_FLOAT4(ink.x * alpha + under.x * rest, ink.y * alpha + under.y * rest,
                     ink.z * alpha + under.z * rest, alpha + under.w * rest);
}

#define MESH_CLEAR (ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f))

// Draws every item over `background` (the pixel's start colour); a fragment's colour is `ink`,
// an expression of the fragment f and its texture coordinates u and v.
#define MESH_KERNEL_BODY(background, ink)                                                          \
    const int x = ME_X;                                                                            \
    const int y = ME_Y;                                                                            \
    if (ME_OUTSIDE(*params, output, x, y))                                                         \
        return;                                                                                    \
    float4 colour = background;                                                                    \
    const float2 p = ME_FLOAT2(x + 0.5f, y + 0.5f);                                                \
    __global const float* items = ME_BUFFER_AT(float, items);                                      \
    __global const int* words = ME_BUFFER_AT(int, items);                                          \
    for (int i = 0; i < params->itemCount; ++i) {                                                  \
        __global const float* it = items + MESH_ITEM_WORDS * i;                                    \
        MeshFragment f;                                                                            \
        if (words[MESH_ITEM_WORDS * i + 17] == 0 || !meshCover(it, p, &f))                         \
            continue;                                                                              \
        const float u = f.u + params->offsetU;                                                     \
        const float v = ((params->flags & 1) ? 1.0f - f.v : f.v) + params->offsetV;                \
        const float4 fragment = (ink);                                                             \
        const float alpha = clamp(fragment.w * it[15] * params->opacity, 0.0f, 1.0f);              \
        colour = meshOver(fragment, alpha, colour);                                                \
    }                                                                                              \
    ME_WRITE(output, x, y, colour)

#define MESH_PIXEL(name)                                                                           \
    ME_TEXEL(name, min(x, (int)ME_TEXTURE_WIDTH(name) - 1),                                        \
             min(y, (int)ME_TEXTURE_HEIGHT(name) - 1))
#define MESH_MIXED(a, b) (f.colour * mix(ME_SAMPLE(a, u, v), ME_SAMPLE(b, u, v), params->mix))

// A textured mesh over a background picture.
__kernel void geo_meshItems58(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                              ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    MESH_KERNEL_BODY(MESH_PIXEL(second), f.colour * ME_SAMPLE(first, u, v));
}

// A mesh textured by two mixed inputs, alone.
__kernel void geo_meshItems59(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                              ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    MESH_KERNEL_BODY(MESH_CLEAR, MESH_MIXED(first, second));
}

// A picture's mesh drawn over the picture itself; the second input is bound but unused.
__kernel void geo_meshItems60(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                              ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    MESH_KERNEL_BODY(MESH_PIXEL(first), f.colour * ME_SAMPLE(first, u, v));
}

// The mesh in its vertex colours.
__kernel void geo_meshItems61(ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    MESH_KERNEL_BODY(MESH_CLEAR, f.colour);
}

// The surface data of the last item covering each pixel: u, v, depth and the cell's id, written
// as they are (no blending); uncovered pixels are 0.
__kernel void geo_meshItems62(ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(*params, output, x, y))
        return;
    float4 data = ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    const float2 p = ME_FLOAT2(x + 0.5f, y + 0.5f);
    __global const float* items = ME_BUFFER_AT(float, items);
    __global const int* words = ME_BUFFER_AT(int, items);
    for (int i = 0; i < params->itemCount; ++i) {
        MeshFragment f;
        if (words[MESH_ITEM_WORDS * i + 17] != 0 && meshCover(items + MESH_ITEM_WORDS * i, p, &f))
            data = ME_FLOAT4(f.u, f.v, f.depth, (float)words[MESH_ITEM_WORDS * i + 16]);
    }
    ME_WRITE(output, x, y, data);
}

// A mesh textured by two mixed inputs over the second input.
__kernel void geo_meshItems63(ME_READ_TEXTURE(first), ME_READ_TEXTURE(second),
                              ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    MESH_KERNEL_BODY(MESH_PIXEL(second), MESH_MIXED(first, second));
}

// A textured mesh, alone.
__kernel void geo_meshItems64(ME_READ_TEXTURE(first), ME_WRITE_TEXTURE(output), ME_BUFFER(items),
                              ME_PARAMS(MeshItemParams, params)) {
    MESH_KERNEL_BODY(MESH_CLEAR, f.colour * ME_SAMPLE(first, u, v));
}
