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

// Vector values.
#define ME_FLOAT2(x, y) ((float2)((x), (y)))
#define ME_FLOAT4(x, y, z, w) ((float4)((x), (y), (z), (w)))
