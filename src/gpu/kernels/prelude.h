// Joined in front of every program file when the program is stored; program files do not
// include it. Kernel parameters come in launch argument order: read textures, written
// textures, buffers, then the parameter block.

// A texture the kernel reads: its image and the sampler it is read through.
#define ME_READ_TEXTURE(name) __read_only image2d_t name, sampler_t name##_sampler
// A texture the kernel writes.
#define ME_WRITE_TEXTURE(name) __write_only image2d_t name
// A buffer: its block and the byte offset of the bound range in it.
#define ME_BUFFER(name) __global uchar* name##_block, ulong name##_offset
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

// ---- Pass parameter header and whole-texel access ----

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

// A texel read at whole-pixel coordinates, bypassing the sampler.
#define ME_TEXEL(name, x, y) read_imagef(name, (int2)((x), (y)))
#define ME_TEXTURE_WIDTH(name) get_image_width(name)
#define ME_TEXTURE_HEIGHT(name) get_image_height(name)

// True for work items that must not write: outside the region, or outside the written texture
// when the region is larger than it.
#define ME_OUTSIDE(header, out, x, y)                                                              \
    ((x) >= (header).width || (y) >= (header).height || (x) >= ME_TEXTURE_WIDTH(out) ||            \
     (y) >= ME_TEXTURE_HEIGHT(out))
