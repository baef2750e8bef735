// GPU program "LSOb": content bounds and the labelling passes.
//
// Only the content-bounds reduction (entry 66) is written. The labelling kernels (67 to 76) and
// the spare one are placeholders: creating one of them fails with an invalid kernel name, so a
// launch reports the failure and writes nothing.

typedef struct {
    float value; // the coverage threshold
    int width;
    int height;
    int effectFlag;
    int passIndex;
    int pixelX;
    int pixelY;
} BoundsParams;

// Lowers minX, minY and raises maxX, maxY of the buffer (i32 minX, maxX, minY, maxY) to the
// columns and rows of the pixels whose alpha is above the threshold. The work-group reduces
// its pixels first, so the buffer sees one update per group.
__kernel void sob_boundsReduce(ME_READ_TEXTURE(source), ME_BUFFER(bounds),
                               ME_PARAMS(BoundsParams, params)) {
    __local int box[4];
    const bool first = get_local_id(0) == 0 && get_local_id(1) == 0;
    if (first) {
        box[0] = INT_MAX;
        box[1] = -1;
        box[2] = INT_MAX;
        box[3] = -1;
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    const int x = ME_X;
    const int y = ME_Y;
    if (x < params->width && y < params->height && x < get_image_width(source) &&
        y < get_image_height(source) && read_imagef(source, (int2)(x, y)).w > params->value) {
        atomic_min(&box[0], x);
        atomic_max(&box[1], x);
        atomic_min(&box[2], y);
        atomic_max(&box[3], y);
    }
    barrier(CLK_LOCAL_MEM_FENCE);
    if (first && box[1] >= 0) {
        __global int* out = ME_BUFFER_AT(int, bounds);
        atomic_min(&out[0], box[0]);
        atomic_max(&out[1], box[1]);
        atomic_min(&out[2], box[2]);
        atomic_max(&out[3], box[3]);
    }
}
