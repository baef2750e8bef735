// The upload benchmark's floor: a texture read through its sampler at each pixel's centre and
// written to another of the same size, with nothing computed between.
__kernel void floor_copy(ME_READ_TEXTURE(in), ME_WRITE_TEXTURE(out), ME_PARAMS(MePassHeader, h)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= h->width || y >= h->height)
        return;
    ME_WRITE(out, x, y, ME_SAMPLE(in, (x + 0.5f) / h->width, (y + 0.5f) / h->height));
}
