// Joined in front of every program file when the program is stored; program files do not
// include it. The PTX build includes it in front of each of a file's two CUDA forms, where the
// CUDA side below takes the OpenCL side's place. Kernel parameters come in launch argument
// order: read textures, written textures, buffers, then the parameter block.
//
// A kernel that also compiles as CUDA keeps to what both sides define: these macros, the
// scalar maths functions, float2 and float4 with arithmetic operators, .x .y .z .w members
// (no swizzles), ME_FLOAT2 / ME_FLOAT4 for vector values (not the (float4)(...) form),
// the work-item and work-group queries, barrier, atomic_min / max / add on 32-bit integers,
// atomic_cmpxchg / inc / dec on uints, as_uint and as_float, clamp, mix, fmin, fmax, fabs,
// round, dot, length, vload4 and vstore4 of floats and uchars,
// vload_half4, vstore_half4 and vstore_half4_rte, convert_float4 of a uchar4, convert_uchar4,
// __global, __private and __local, program-scope __constant tables, and ME_FN in front of every
// helper function the kernels call. A file beyond that builds for OpenCL and has no CUDA image:
// the texture queries (get_image_width, ...), read_imagef and write_imagef, swizzles.

#ifdef __CUDACC__
#include "prelude_cuda.h"
#else

// A texture the kernel reads: its image and the sampler it is read through.
#define ME_READ_TEXTURE(name) __read_only image2d_t name, sampler_t name##_sampler
// A texture the kernel writes.
#define ME_WRITE_TEXTURE(name) __write_only image2d_t name
// A buffer: its block and the byte offset of the bound range in it.
#define ME_BUFFER(name) __global uchar *name##_block, ulong name##_offset
// The parameter block, read as a struct of the given type.
#define ME_PARAMS(type, name) __global const type* name

// The bound range of a buffer as elements of a type.
#define ME_BUFFER_AT(type, name) ((__global type*)(name##_block + name##_offset))

// The work item's position; items outside the region must do nothing.
#define ME_X ((int)get_global_id(0))
#define ME_Y ((int)get_global_id(1))

// A read in normalised coordinates through the texture's sampler.
#define ME_SAMPLE(name, u, v) read_imagef(name, name##_sampler, (float2)((u), (v)))
// A pixel write at whole-pixel coordinates.
#define ME_WRITE(name, x, y, value) write_imagef(name, (int2)((x), (y)), (value))

// A texel read at whole-pixel coordinates, bypassing the sampler.
#define ME_TEXEL(name, x, y) read_imagef(name, (int2)((x), (y)))
#define ME_TEXTURE_WIDTH(name) get_image_width(name)
#define ME_TEXTURE_HEIGHT(name) get_image_height(name)
#define ME_TEXTURE_SIZE(name) ((int2)(get_image_width(name), get_image_height(name)))

// True for work items that must not write: outside the region, or outside the written texture
// when the region is larger than it.
#define ME_OUTSIDE(header, out, x, y)                                                              \
    ((x) >= (header).width || (y) >= (header).height || (x) >= ME_TEXTURE_WIDTH(out) ||            \
     (y) >= ME_TEXTURE_HEIGHT(out))

// A helper function of the kernels, and a read texture handed to one (declared in its
// parameters with ME_READ_TEXTURE).
#define ME_FN
#define ME_TEXTURE_ARG(name) name, name##_sampler

// Vector values.
#define ME_FLOAT2(x, y) ((float2)((x), (y)))
#define ME_FLOAT4(x, y, z, w) ((float4)((x), (y), (z), (w)))

#endif

// The 28 bytes every parameter block starts with; a pass's own fields follow it.
typedef struct {
    float value;
    int width;  // of the output region
    int height; // of the output region
    int effectFlag;
    int passIndex;
    int pixelX;
    int pixelY;
} MePassHeader;

// ---- Shared image helpers: pixel centres, rounded boxes, composites ----

// The centre of pixel (x, y) of a width x height region in normalised coordinates.
ME_FN float2 mePixelCentre(int x, int y, int width, int height) {
    return ME_FLOAT2((x + 0.5f) / width, (y + 0.5f) / height);
}

// The work item's pixel (x, y) and its centre p; items that must not write return.
#define ME_PIXEL_ITEM(header, out)                                                                 \
    const int x = ME_X;                                                                            \
    const int y = ME_Y;                                                                            \
    if (ME_OUTSIDE(header, out, x, y))                                                             \
        return;                                                                                    \
    const float2 p = mePixelCentre(x, y, (header).width, (header).height)

// A point of the picture in a shape's own frame: x scaled by the aspect so both axes are in
// units of the height, about the shape's position, turned back by the shape's angle.
ME_FN float2 meShapeFrame(float2 p, float aspect, float sine, float cosine, float x0, float y0) {
    const float dx = (p.x - x0) * aspect;
    const float dy = p.y - y0;
    return ME_FLOAT2(dx * cosine + dy * sine, dy * cosine - dx * sine);
}

// Signed distance (negative inside) from q to a box of half sizes (w, h) about the origin whose
// corners are rounded by k0 (+x, -y), k1 (+x, +y), k2 (-x, -y) and k3 (-x, +y), each at most
// the smaller half size.
ME_FN float meRoundedBoxDistance(float2 q, float w, float h, float k0, float k1, float k2,
                                 float k3) {
    w = fmax(w, 0.0f);
    h = fmax(h, 0.0f);
    const float k =
        clamp(q.x > 0.0f ? (q.y > 0.0f ? k1 : k0) : (q.y > 0.0f ? k3 : k2), 0.0f, fmin(w, h));
    const float ex = fabs(q.x) - w + k;
    const float ey = fabs(q.y) - h + k;
    const float ox = fmax(ex, 0.0f);
    const float oy = fmax(ey, 0.0f);
    return fmin(fmax(ex, ey), 0.0f) + sqrt(ox * ox + oy * oy) - k;
}

// How much of a pixel an edge at signed distance d covers, over an edge `slope` units of d
// per pixel wide: 1 well inside, 0 well outside, one half on the edge.
ME_FN float meCoverage(float d, float slope) {
    return clamp(0.5f - d * slope, 0.0f, 1.0f);
}

// The top colour over the bottom one: colour channels mixed by the top's alpha, alphas
// combined as in source-over.
ME_FN float4 meOver(float4 top, float4 bottom) {
    const float a = top.w;
    return ME_FLOAT4(mix(bottom.x, top.x, a), mix(bottom.y, top.y, a), mix(bottom.z, top.z, a),
                     a + bottom.w * (1.0f - a));
}
