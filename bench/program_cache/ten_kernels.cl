// Ten small kernels of one program, for the compiled-program cache benchmark: each writes a
// value per pixel, so that building and first launches cost what a real program's do.

typedef struct {
    int width;
    int height;
} BenchParams;

__kernel void kernel0(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 1.0f + y;
    for (int k = 0; k < 4; ++k)
        v = sin(v) * 0.5f + cos(v * 2.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel1(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 2.0f + y;
    for (int k = 0; k < 5; ++k)
        v = sin(v) * 0.6f + cos(v * 3.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel2(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 3.0f + y;
    for (int k = 0; k < 6; ++k)
        v = sin(v) * 0.7f + cos(v * 4.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel3(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 4.0f + y;
    for (int k = 0; k < 7; ++k)
        v = sin(v) * 0.8f + cos(v * 5.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel4(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 5.0f + y;
    for (int k = 0; k < 8; ++k)
        v = sin(v) * 0.9f + cos(v * 6.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel5(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 6.0f + y;
    for (int k = 0; k < 9; ++k)
        v = sin(v) * 1.0f + cos(v * 7.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel6(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 7.0f + y;
    for (int k = 0; k < 10; ++k)
        v = sin(v) * 1.1f + cos(v * 8.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel7(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 8.0f + y;
    for (int k = 0; k < 11; ++k)
        v = sin(v) * 1.2f + cos(v * 9.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel8(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 9.0f + y;
    for (int k = 0; k < 12; ++k)
        v = sin(v) * 1.3f + cos(v * 10.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}

__kernel void kernel9(ME_BUFFER(out), ME_PARAMS(BenchParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    float v = x * 10.0f + y;
    for (int k = 0; k < 13; ++k)
        v = sin(v) * 1.4f + cos(v * 11.0f);
    ME_BUFFER_AT(float, out)[x + params->width * y] = v;
}
