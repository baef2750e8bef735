// GPU program "LDiv": the image passes: unpack and pack, copies, factors, ranges, shapes and the pyramid.
//
// A kernel that a descriptor names but this file lacks cannot be created: its launch reports the
// failure and writes nothing.

// Unpack (buffer to texture) and pack (texture to buffer), one kernel per buffer pixel type.
// Buffer pixel (x, y) starts at element x + y * rowPitch; rows keep their memory order, and the
// four channels keep theirs (B, G, R, A).
typedef struct {
    PassHeader header;
    int rowPitch; // pixels from the start of one buffer row to the next
} TransferParams;

#define ME_TRANSFER_ITEM(params)                                                                  \
    const int x = ME_X;                                                                            \
    const int y = ME_Y;                                                                            \
    if (x >= params->header.width || y >= params->header.height)                                   \
        return;                                                                                    \
    const size_t at = (size_t)y * (size_t)params->rowPitch + (size_t)x

__kernel void div_unpackUint(ME_WRITE_TEXTURE(out), ME_BUFFER(pixels),
                             ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    const uchar4 c = vload4(at, ME_BUFFER_AT(uchar, pixels));
    ME_WRITE(out, x, y, convert_float4(c) / 255.0f);
}

__kernel void div_unpackHalf(ME_WRITE_TEXTURE(out), ME_BUFFER(pixels),
                             ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    ME_WRITE(out, x, y, vload_half4(at, ME_BUFFER_AT(half, pixels)));
}

__kernel void div_unpackFloat(ME_WRITE_TEXTURE(out), ME_BUFFER(pixels),
                              ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    ME_WRITE(out, x, y, vload4(at, ME_BUFFER_AT(float, pixels)));
}

// Rounds half away from zero, as the CPU paths do; a channel that is not a number packs as 0.
__kernel void div_packUint(ME_READ_TEXTURE(in), ME_BUFFER(pixels),
                           ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    const float4 c = fmin(fmax(ME_FETCH(in, x, y), 0.0f), 1.0f);
    vstore4(convert_uchar4(round(c * 255.0f)), at, ME_BUFFER_AT(uchar, pixels));
}

__kernel void div_packHalf(ME_READ_TEXTURE(in), ME_BUFFER(pixels),
                           ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    vstore_half4_rte(ME_FETCH(in, x, y), at, ME_BUFFER_AT(half, pixels));
}

__kernel void div_packFloat(ME_READ_TEXTURE(in), ME_BUFFER(pixels),
                            ME_PARAMS(TransferParams, params)) {
    ME_TRANSFER_ITEM(params);
    vstore4(ME_FETCH(in, x, y), at, ME_BUFFER_AT(float, pixels));
}

// Transparent black over the region.
__kernel void div_clear(ME_WRITE_TEXTURE(out), ME_PARAMS(PassHeader, header)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= header->width || y >= header->height)
        return;
    ME_WRITE(out, x, y, (float4)(0.0f));
}
