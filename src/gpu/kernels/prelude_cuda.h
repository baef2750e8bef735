// The CUDA side of the kernel prelude (prelude.h). Each kernel file is compiled twice, with
// ME_PIXEL_BYTES 8 (textures of four halves) and 16 (four floats); its kernels are renamed with
// the form's suffix, so both forms live in one module.
//
// A texture argument is 32 bytes: the address of its pixels, its texture object (normalised
// coordinates, float results), its row pitch in pixels, its width and its height. A buffer is its
// device pointer, already at the bound range. After the parameter block comes the render's constant
// block (null when the render has none).
//
// Launch shapes 1 and 2 run the whole region here (a column of 1024 threads per region
// column, a row of 1024 per region row), where OpenCL runs one item per row or column: a kernel
// of those shapes does its work only where ME_X (shape 1) or ME_Y (shape 2) is 0.

#include <cuda_fp16.h>

// ushort, uint and ulong come with the host's system headers (64-bit ulong on this platform).
typedef unsigned char uchar;

// The fields pack without padding, 8 + 8 + 8 + 4 + 4 = 32 bytes, and the struct is passed by value
// as a kernel argument. Reordering or resizing a field would shift what the kernel reads here and
// in the arguments after it.
struct MeTexture {
    // Used by meWrite and meTexel, which cast it to halves or float4 according to the compiled
    // form.
    unsigned long long address;
    // Used by ME_SAMPLE. It carries the sampling state, so no separate sampler travels with the
    // texture as it does on the OpenCL side.
    cudaTextureObject_t object;
    // Counted in pixels, not bytes, so the same index arithmetic serves both pixel sizes. It can
    // exceed width when rows are padded, so step between rows with this and not with width.
    unsigned long long pitchPixels;
    int width;
    int height;
};

// The extern "C" keeps kernel names unmangled, so they can be looked up in the module by their
// plain names.
#define __kernel extern "C" __global__
#define __global
#define __private
// The replacement ends in two more underscores and is a different token from the macro's own name,
// so it does not expand again.
#define __constant __constant__ const
// Work-group memory declared in a kernel's body.
#define __local __shared__
#define __read_only
#define __write_only

// One struct stands where OpenCL has an image and a sampler. Read and written textures have the
// same type here, so the compiler will not catch a write to a texture declared for reading.
#define ME_READ_TEXTURE(name) MeTexture name
#define ME_WRITE_TEXTURE(name) MeTexture name
// There is no offset parameter as on the OpenCL side. A kernel must reach the data through
// ME_BUFFER_AT, since a use of name_offset would not compile here.
#define ME_BUFFER(name) uchar* name##_block
// Expands to two parameters, so it has to close the kernel's parameter list and can appear only
// once in it. Test me_constants for null before reading through it.
#define ME_PARAMS(type, name) const type *name, const uchar *me_constants

#define ME_BUFFER_AT(type, name) ((type*)(name##_block))

// With blocks 16 wide, thread 5 of block 3 is item 3 * 16 + 5 = 53. The built-in indices are
// unsigned; the cast to int keeps an expression such as ME_X - 1 at -1 instead of wrapping to a
// huge value at the left edge.
#define ME_X ((int)(blockIdx.x * blockDim.x + threadIdx.x))
#define ME_Y ((int)(blockIdx.y * blockDim.y + threadIdx.y))

// The texture object already returns floats, so this read is the same in both forms and does not
// depend on ME_PIXEL_BYTES.
#define ME_SAMPLE(name, u, v) tex2D<float4>((name).object, (u), (v))
// ME_PIXEL_BYTES becomes a template argument, so it must be a compile-time constant wherever a
// kernel uses this macro. meWrite may be defined further down because the macro expands only at
// its use.
#define ME_WRITE(name, x, y, value) meWrite<ME_PIXEL_BYTES>((name), (x), (y), (value))

#define ME_FN __device__
#define ME_TEXTURE_ARG(name) name

// Only the upper bounds need testing, as ME_X and ME_Y are never negative. Launches come in whole
// blocks: a region 1000 wide run in blocks of 64 takes 16 of them, or 1024 items, and items 1000
// to 1023 must stop here because meWrite checks nothing.
#define ME_OUTSIDE(header, out, x, y)                                                              \
    ((x) >= (header).width || (y) >= (header).height || (x) >= (out).width || (y) >= (out).height)

// Reads the pixel memory directly, so neither filtering nor the texture object's address mode
// applies.
#define ME_TEXEL(name, x, y) meTexel<ME_PIXEL_BYTES>((name), (x), (y))
#define ME_TEXTURE_WIDTH(name) ((name).width)
#define ME_TEXTURE_HEIGHT(name) ((name).height)
#define ME_TEXTURE_SIZE(name) make_int2((name).width, (name).height)

#define ME_FLOAT2(x, y) make_float2((x), (y))
#define ME_FLOAT4(x, y, z, w) make_float4((x), (y), (z), (w))

// Stores one pixel with no bounds check. The caller must have ruled out coordinates outside the
// texture, normally through ME_OUTSIDE, or the store lands in another row or outside the
// allocation.
template <int PixelBytes>
__device__ inline void meWrite(const MeTexture& texture, int x, int y, float4 value) {
    // y is widened before the multiplication so a large texture cannot overflow 32 bits. With a
    // pitch of 1024, pixel (5, 2) has index 2 * 1024 + 5 = 2053.
    const unsigned long long at = (unsigned long long)y * texture.pitchPixels + x;
    // PixelBytes is fixed at compile time, so just one branch matters in each form. Any value
    // other than 8 is treated as four floats.
    if (PixelBytes == 8) {
        // The pointer counts halves, four to a pixel: index 2053 starts at half 8212, which is
        // byte 16424.
        __half* pixel = (__half*)texture.address + 4 * at;
        // Magnitudes of 65520 and above do not fit a half and are stored as infinity.
        pixel[0] = __float2half_rn(value.x);
        pixel[1] = __float2half_rn(value.y);
        pixel[2] = __float2half_rn(value.z);
        pixel[3] = __float2half_rn(value.w);
    } else {
        ((float4*)texture.address)[at] = value;
    }
}

// Coordinates outside the texture read its nearest edge pixel, never memory past it.
template <int PixelBytes>
__device__ inline float4 meTexel(const MeTexture& texture, int x, int y) {
    // The lower limit is applied first, then the upper: in a texture 1920 wide, x = -3 becomes 0
    // and x = 1930 becomes 1919. Width and height must be at least 1 for this to give a valid
    // pixel.
    x = min(max(x, 0), texture.width - 1);
    y = min(max(y, 0), texture.height - 1);
    const unsigned long long at = (unsigned long long)y * texture.pitchPixels + x;
    if (PixelBytes == 8) {
        const __half* pixel = (const __half*)texture.address + 4 * at;
        return make_float4(__half2float(pixel[0]), __half2float(pixel[1]), __half2float(pixel[2]),
                           __half2float(pixel[3]));
    }
    return ((const float4*)texture.address)[at];
}

// Two overloads are needed because threadIdx and blockIdx are uint3 while blockDim is dim3. Any
// dimension other than 0 and 1 selects z.
__device__ inline unsigned meAxis(uint3 value, int dimension) {
    return dimension == 0 ? value.x : dimension == 1 ? value.y : value.z;
}
__device__ inline unsigned meAxis(dim3 value, int dimension) {
    return dimension == 0 ? value.x : dimension == 1 ? value.y : value.z;
}
__device__ inline size_t get_local_id(int dimension) {
    return meAxis(threadIdx, dimension);
}
__device__ inline size_t get_local_size(int dimension) {
    return meAxis(blockDim, dimension);
}
__device__ inline size_t get_group_id(int dimension) {
    return meAxis(blockIdx, dimension);
}
// Gives the same position as ME_X and ME_Y, but as an unsigned size_t, so differences between
// positions can wrap. The multiplication is done in size_t because the helpers already return that
// type.
__device__ inline size_t get_global_id(int dimension) {
    return get_group_id(dimension) * get_local_size(dimension) + get_local_id(dimension);
}

// The two flags exist so that kernel source compiles; barrier ignores their values.
#define CLK_LOCAL_MEM_FENCE 1
#define CLK_GLOBAL_MEM_FENCE 2
// __syncthreads orders both shared and global memory within the block, so it covers either fence.
// Every thread of the block must reach the call: placing it in a branch that only some threads
// take can hang the kernel.
__device__ inline void barrier(int /*fences*/) {
    __syncthreads();
}

// Like the OpenCL functions, these wrappers return the value held before the operation. Signed and
// unsigned need separate overloads because the order differs: the bits 0xFFFFFFFF are -1, the
// smaller side of 0, as int, but the largest value as unsigned.
__device__ inline int atomic_min(int* p, int value) {
    return atomicMin(p, value);
}
__device__ inline int atomic_max(int* p, int value) {
    return atomicMax(p, value);
}
__device__ inline unsigned atomic_min(unsigned* p, unsigned value) {
    return atomicMin(p, value);
}
__device__ inline unsigned atomic_max(unsigned* p, unsigned value) {
    return atomicMax(p, value);
}
__device__ inline int atomic_add(int* p, int value) {
    return atomicAdd(p, value);
}
__device__ inline unsigned atomic_add(unsigned* p, unsigned value) {
    return atomicAdd(p, value);
}

// Counters that kernels also read outside the atomics are volatile.
__device__ inline int atomic_min(volatile int* p, int value) {
    // The cast drops volatile because the CUDA atomic takes a plain pointer; the update itself is
    // still atomic.
    return atomicMin((int*)p, value);
}
__device__ inline int atomic_max(volatile int* p, int value) {
    return atomicMax((int*)p, value);
}
__device__ inline unsigned atomic_min(volatile unsigned* p, unsigned value) {
    return atomicMin((unsigned*)p, value);
}
__device__ inline unsigned atomic_max(volatile unsigned* p, unsigned value) {
    return atomicMax((unsigned*)p, value);
}
// Returns the value found at p. The swap took place exactly when that equals compare, so a retry
// loop should test the result and not read p again.
__device__ inline unsigned atomic_cmpxchg(volatile unsigned* p, unsigned compare, unsigned value) {
    return atomicCAS((unsigned*)p, compare, value);
}
// CUDA's atomicInc and atomicDec wrap at a bound; OpenCL's never do.
__device__ inline unsigned atomic_inc(volatile unsigned* p) {
    // Returns the old count, so items that use it as a slot number get 0, 1, 2 and so on without
    // duplicates until the count passes 4294967295 and wraps to 0.
    return atomicAdd((unsigned*)p, 1u);
}
__device__ inline unsigned atomic_dec(volatile unsigned* p) {
    // Decrementing 0 wraps to 4294967295; a caller that needs a floor has to test for it.
    return atomicSub((unsigned*)p, 1u);
}

// Reinterprets the bits and does not convert the number: 1.0f gives 0x3F800000, not 1. as_float
// reverses it exactly.
__device__ inline unsigned as_uint(float value) {
    return __float_as_uint(value);
}
__device__ inline float as_float(unsigned value) {
    return __uint_as_float(value);
}

// The offset counts single halves here, whereas in vload_half4 it counts groups of four.
__device__ inline float vload_half(size_t offset, const __half* p) {
    return __half2float(p[offset]);
}
__device__ inline void vstore_half(float value, size_t offset, __half* p) {
    p[offset] = __float2half_rn(value);
}

// The offset counts groups of four: offset 3 reads p[12] to p[15]. Reading element by element
// needs only float alignment, while dereferencing a float4 pointer needs 16 bytes.
__device__ inline float4 vload4(size_t offset, const float* p) {
    return make_float4(p[4 * offset], p[4 * offset + 1], p[4 * offset + 2], p[4 * offset + 3]);
}
__device__ inline void vstore4(float4 value, size_t offset, float* p) {
    p[4 * offset] = value.x;
    p[4 * offset + 1] = value.y;
    p[4 * offset + 2] = value.z;
    p[4 * offset + 3] = value.w;
}
__device__ inline float4 vload_half4(size_t offset, const __half* p) {
    p += 4 * offset;
    return make_float4(__half2float(p[0]), __half2float(p[1]), __half2float(p[2]),
                       __half2float(p[3]));
}
// Components are rounded to nearest, ties to even, which is why vstore_half4_rte can simply
// forward to this function.
__device__ inline void vstore_half4(float4 value, size_t offset, __half* p) {
    p += 4 * offset;
    p[0] = __float2half_rn(value.x);
    p[1] = __float2half_rn(value.y);
    p[2] = __float2half_rn(value.z);
    p[3] = __float2half_rn(value.w);
}

#define M_PI_F 3.14159265358979323846f
// Zero and NaN both give 0, since each comparison fails.
__device__ inline float sign(float x) {
    return x > 0.0f ? 1.0f : x < 0.0f ? -1.0f : 0.0f;
}
// The edge itself counts as reached: x equal to edge gives 1.
__device__ inline float step(float edge, float x) {
    return x < edge ? 0.0f : 1.0f;
}
// A NaN x comes out as lo, because fmaxf returns its other operand. Keep lo at or below hi;
// otherwise the result is hi. Pass all floats or all ints, as clamp(1.5f, 0, 1) is ambiguous
// between the overloads.
__device__ inline float clamp(float x, float lo, float hi) {
    return fminf(fmaxf(x, lo), hi);
}
__device__ inline int clamp(int x, int lo, int hi) {
    return min(max(x, lo), hi);
}
// t is not limited, so values outside 0 to 1 extrapolate. mix(2, 6, 0.25) is 2 + 4 * 0.25 = 3.
__device__ inline float mix(float a, float b, float t) {
    return a + (b - a) * t;
}

// Component-wise arithmetic of float2 and float4, with a scalar on either side.
#define ME_VECTOR_OPERATORS(V, EACH)                                                               \
    __device__ inline V operator+(V a, V b) {                                                      \
        return EACH(a, +, b);                                                                      \
    }                                                                                              \
    __device__ inline V operator-(V a, V b) {                                                      \
        return EACH(a, -, b);                                                                      \
    }                                                                                              \
    __device__ inline V operator*(V a, V b) {                                                      \
        return EACH(a, *, b);                                                                      \
    }                                                                                              \
    __device__ inline V operator/(V a, V b) {                                                      \
        return EACH(a, /, b);                                                                      \
    }                                                                                              \
    __device__ inline V operator+(V a, float s) {                                                  \
        return a + me_splat##V(s);                                                                 \
    }                                                                                              \
    __device__ inline V operator-(V a, float s) {                                                  \
        return a - me_splat##V(s);                                                                 \
    }                                                                                              \
    __device__ inline V operator*(V a, float s) {                                                  \
        return a * me_splat##V(s);                                                                 \
    }                                                                                              \
    __device__ inline V operator/(V a, float s) {                                                  \
        return a / me_splat##V(s);                                                                 \
    }                                                                                              \
    __device__ inline V operator+(float s, V a) {                                                  \
        return me_splat##V(s) + a;                                                                 \
    }                                                                                              \
    __device__ inline V operator-(float s, V a) {                                                  \
        return me_splat##V(s) - a;                                                                 \
    }                                                                                              \
    __device__ inline V operator*(float s, V a) {                                                  \
        return me_splat##V(s) * a;                                                                 \
    }                                                                                              \
    __device__ inline V operator/(float s, V a) {                                                  \
        return me_splat##V(s) / a;                                                                 \
    }                                                                                              \
    __device__ inline V operator-(V a) {                                                           \
        return me_splat##V(0.0f) - a;                                                              \
    }                                                                                              \
    __device__ inline V& operator+=(V& a, V b) {                                                   \
        return a = a + b;                                                                          \
    }                                                                                              \
    __device__ inline V& operator-=(V& a, V b) {                                                   \
        return a = a - b;                                                                          \
    }                                                                                              \
    __device__ inline V& operator*=(V& a, V b) {                                                   \
        return a = a * b;                                                                          \
    }                                                                                              \
    __device__ inline V& operator/=(V& a, V b) {                                                   \
        return a = a / b;                                                                          \
    }                                                                                              \
    __device__ inline V& operator+=(V& a, float s) {                                               \
        return a = a + s;                                                                          \
    }                                                                                              \
    __device__ inline V& operator-=(V& a, float s) {                                               \
        return a = a - s;                                                                          \
    }                                                                                              \
    __device__ inline V& operator*=(V& a, float s) {                                               \
        return a = a * s;                                                                          \
    }                                                                                              \
    __device__ inline V& operator/=(V& a, float s) {                                               \
        return a = a / s;                                                                          \
    }

// The operator macro forms this name by pasting me_splat and the vector type together, so the
// names must keep this pattern and both functions must come before the macro is expanded.
__device__ inline float2 me_splatfloat2(float s) {
    return make_float2(s, s);
}
__device__ inline float4 me_splatfloat4(float s) {
    return make_float4(s, s, s, s);
}
// op arrives as a bare token: for + the first component becomes (a).x +(b).x. The parentheses keep
// an argument that is itself an expression intact.
#define ME_EACH2(a, op, b) make_float2((a).x op(b).x, (a).y op(b).y)
#define ME_EACH4(a, op, b) make_float4((a).x op(b).x, (a).y op(b).y, (a).z op(b).z, (a).w op(b).w)
// Scalar and compound forms are built on the four component-wise operators, so a change to those
// reaches the rest. Negation is 0 - a, which turns a zero component into +0, not -0.
ME_VECTOR_OPERATORS(float2, ME_EACH2)
ME_VECTOR_OPERATORS(float4, ME_EACH4)
#undef ME_VECTOR_OPERATORS
#undef ME_EACH2
#undef ME_EACH4

__device__ inline float dot(float2 a, float2 b) {
    return a.x * b.x + a.y * b.y;
}
__device__ inline float dot(float4 a, float4 b) {
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
// The squares are summed in single precision, so a component beyond about 1.8e19 makes the result
// infinite.
__device__ inline float length(float2 a) {
    return sqrtf(dot(a, a));
}
__device__ inline float length(float4 a) {
    return sqrtf(dot(a, a));
}
// These overloads sit beside the scalar functions of the same name. Where one component is NaN,
// the other operand's component is taken.
__device__ inline float2 fmin(float2 a, float2 b) {
    return make_float2(fminf(a.x, b.x), fminf(a.y, b.y));
}
__device__ inline float2 fmax(float2 a, float2 b) {
    return make_float2(fmaxf(a.x, b.x), fmaxf(a.y, b.y));
}
__device__ inline float2 fabs(float2 a) {
    return make_float2(fabsf(a.x), fabsf(a.y));
}
__device__ inline float4 fmin(float4 a, float4 b) {
    return make_float4(fminf(a.x, b.x), fminf(a.y, b.y), fminf(a.z, b.z), fminf(a.w, b.w));
}
__device__ inline float4 fmax(float4 a, float4 b) {
    return make_float4(fmaxf(a.x, b.x), fmaxf(a.y, b.y), fmaxf(a.z, b.z), fmaxf(a.w, b.w));
}
__device__ inline float4 fmin(float4 a, float b) {
    return fmin(a, me_splatfloat4(b));
}
__device__ inline float4 fmax(float4 a, float b) {
    return fmax(a, me_splatfloat4(b));
}
__device__ inline float4 fabs(float4 a) {
    return make_float4(fabsf(a.x), fabsf(a.y), fabsf(a.z), fabsf(a.w));
}
// Limits all four components, alpha included, to the same range.
__device__ inline float4 clamp(float4 x, float lo, float hi) {
    return fmin(fmax(x, lo), hi);
}
// Uses one weight for all four components, w too. meOver combines alpha by a different rule and
// therefore mixes its colour channels one at a time.
__device__ inline float4 mix(float4 a, float4 b, float t) {
    return a + (b - a) * t;
}

// Chosen over the float version by the pointer type alone.
__device__ inline uchar4 vload4(size_t offset, const uchar* p) {
    p += 4 * offset;
    return make_uchar4(p[0], p[1], p[2], p[3]);
}
__device__ inline void vstore4(uchar4 value, size_t offset, uchar* p) {
    p += 4 * offset;
    p[0] = value.x;
    p[1] = value.y;
    p[2] = value.z;
    p[3] = value.w;
}
// Halves round to nearest even in every store.
__device__ inline void vstore_half4_rte(float4 value, size_t offset, __half* p) {
    vstore_half4(value, offset, p);
}
// Keeps the 0 to 255 scale: a byte of 255 becomes 255.0, not 1.0, so a kernel that wants unit
// range has to divide.
__device__ inline float4 convert_float4(uchar4 c) {
    return make_float4(c.x, c.y, c.z, c.w);
}
// Towards zero, as OpenCL's default conversion to an integer type.
__device__ inline uchar4 convert_uchar4(float4 v) {
    // The fraction is dropped, so 254.9 becomes 254; call round first for the nearest byte. Clamp
    // to 0 to 255 beforehand as well, because converting an out-of-range float is undefined.
    return make_uchar4((uchar)v.x, (uchar)v.y, (uchar)v.z, (uchar)v.w);
}
// Ties go away from zero, 2.5 to 3 and -2.5 to -3, unlike the half stores, which send ties to
// even.
__device__ inline float4 round(float4 v) {
    return make_float4(roundf(v.x), roundf(v.y), roundf(v.z), roundf(v.w));
}
