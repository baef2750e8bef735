// GPU program "LSOb": content bounds and the labelling passes.
//
// The content-bounds reduction (entry 66), the connected-component labelling (67 to 72) and
// the passes over a label buffer (73 to 76). The spare kernel is a placeholder: creating it
// fails with an invalid kernel name, so a launch reports the failure and writes nothing.

typedef struct {
    float value; // entry 66: the coverage threshold
    int width;
    int height;
    int effectFlag;
    int passIndex;
    int pixelX;
    int pixelY;
} SobHeader;

// Lowers minX, minY and raises maxX, maxY of the buffer (i32 minX, maxX, minY, maxY) to the
// columns and rows of the pixels whose alpha is above the threshold. The work-group reduces
// its pixels first, so the buffer sees one update per group.
__kernel void sob_boundsReduce(ME_READ_TEXTURE(source), ME_BUFFER(bounds),
                               ME_PARAMS(SobHeader, params)) {
    volatile __local int box[4];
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
    if (x < params->width && y < params->height && x < ME_TEXTURE_WIDTH(source) &&
        y < ME_TEXTURE_HEIGHT(source) && ME_TEXEL(source, x, y).w > params->value) {
        // The bounds only move outward: most pixels change nothing and need no atomic.
        if (x < box[0])
            atomic_min(&box[0], x);
        if (x > box[1])
            atomic_max(&box[1], x);
        if (y < box[2])
            atomic_min(&box[2], y);
        if (y > box[3])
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

// ---- Connected-component labelling ----
//
// The label buffer holds one 32-bit word per pixel of the region. Word 0 counts the runs of
// covered pixels that the row pass labels 1, 2, ...; the parent of label L >= 2 is word L - 1,
// and label 1, the smallest, is always a root. Unions make the larger root point at the smaller
// one, so parents only decrease and the find walks end. A label texture texel holds a label
// spread over three channels in base 2048, exact in halves, and 1 in alpha (all 0: no label).
//
// Row and column launches test ME_X or ME_Y against 0: CUDA runs them over the whole region.

typedef struct {
    SobHeader header;
    int n;
} LabelParams;

#define LABEL_BASE 2048u

ME_FN float4 labelTexel(uint label) {
    if (label == 0)
        return ME_FLOAT4(0.0f, 0.0f, 0.0f, 0.0f);
    return ME_FLOAT4((float)(label % LABEL_BASE), (float)((label / LABEL_BASE) % LABEL_BASE),
                     (float)(label / (LABEL_BASE * LABEL_BASE)), 1.0f);
}

ME_FN uint labelOf(float4 t) {
    if (t.w == 0.0f)
        return 0;
    return (uint)t.x + LABEL_BASE * (uint)t.y + LABEL_BASE * LABEL_BASE * (uint)t.z;
}

ME_FN uint labelParent(volatile __global uint* words, uint label) {
    return label < 2 ? label : words[label - 1];
}

ME_FN uint labelFind(volatile __global uint* words, uint label) {
    uint parent = labelParent(words, label);
    while (parent != label) {
        label = parent;
        parent = labelParent(words, label);
    }
    return label;
}

// Joins the sets of a and b; the smaller root wins. Lock-free: a root is re-pointed only while
// it is still a root.
ME_FN void labelUnion(volatile __global uint* words, uint a, uint b) {
    for (;;) {
        a = labelFind(words, a);
        b = labelFind(words, b);
        if (a == b)
            return;
        if (a < b) {
            const uint t = a;
            a = b;
            b = t;
        }
        if (atomic_cmpxchg(&words[a - 1], a, b) == a)
            return;
    }
}

// 67: every word of the region 0.
__kernel void sob_labelInit(ME_BUFFER(labels), ME_PARAMS(LabelParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->header.width || y >= params->header.height)
        return;
    ME_BUFFER_AT(uint, labels)[x + params->header.width * y] = 0;
}

// 68: one work item per row y of n pixels labels each run of pixels whose alpha is above the
// header value with a new label from word 0, writes it to the label texture (0 elsewhere) and
// makes it a root.
__kernel void sob_labelRow(ME_READ_TEXTURE(input), ME_WRITE_TEXTURE(labelTexture),
                           ME_BUFFER(labels), ME_PARAMS(LabelParams, params)) {
    const int y = ME_Y;
    const int width = min(params->n, (int)ME_TEXTURE_WIDTH(labelTexture));
    if (ME_X != 0 || y >= params->header.height || y >= ME_TEXTURE_HEIGHT(labelTexture))
        return;
    volatile __global uint* words = ME_BUFFER_AT(uint, labels);
    const uint room = (uint)params->n * (uint)params->header.height;
    uint label = 0;
    for (int x = 0; x < width; ++x) {
        const bool covered = x < ME_TEXTURE_WIDTH(input) && y < ME_TEXTURE_HEIGHT(input) &&
                             ME_TEXEL(input, x, y).w > params->header.value;
        if (!covered) {
            label = 0;
        } else if (label == 0) {
            label = atomic_inc(&words[0]) + 1;
            if (label >= 2 && label - 1 < room)
                words[label - 1] = label;
        }
        ME_WRITE(labelTexture, x, y, labelTexel(label));
    }
}

// 69: one work item per column x of n pixels joins the labels of vertically touching pixels.
__kernel void sob_labelColumn(ME_READ_TEXTURE(labelTexture), ME_BUFFER(labels),
                              ME_PARAMS(LabelParams, params)) {
    const int x = ME_X;
    if (ME_Y != 0 || x >= params->header.width || x >= ME_TEXTURE_WIDTH(labelTexture))
        return;
    volatile __global uint* words = ME_BUFFER_AT(uint, labels);
    const int height = min(params->n, (int)ME_TEXTURE_HEIGHT(labelTexture));
    // Labels beyond the buffer's words come from a texture the row pass did not write.
    const uint room = (uint)params->n * (uint)params->header.width;
    uint below = labelOf(ME_TEXEL(labelTexture, x, 0));
    for (int y = 1; y < height; ++y) {
        const uint here = labelOf(ME_TEXEL(labelTexture, x, y));
        if (here != 0 && below != 0 && here <= room && below <= room)
            labelUnion(words, here, below);
        below = here;
    }
}

// 71: over items 0 to n - 1: word 0 gains one for every root label among 1 to n - 1 and loses
// one for item 0.
__kernel void sob_labelFirstList(ME_BUFFER(labels), ME_PARAMS(LabelParams, params)) {
    const int i = ME_X;
    if (ME_Y != 0 || i >= params->header.width || i >= params->n)
        return;
    volatile __global uint* words = ME_BUFFER_AT(uint, labels);
    if (i == 0)
        atomic_dec(&words[0]);
    else if (labelParent(words, (uint)i) == (uint)i)
        atomic_inc(&words[0]);
}

// 70: over items 0 to n - 1: every label 2 to n - 1 points straight at its root.
__kernel void sob_labelSecondList(ME_BUFFER(labels), ME_PARAMS(LabelParams, params)) {
    const int i = ME_X;
    if (ME_Y != 0 || i < 2 || i >= params->header.width || i >= params->n)
        return;
    volatile __global uint* words = ME_BUFFER_AT(uint, labels);
    words[i - 1] = labelFind(words, (uint)i);
}

// 72: the output texel holds the root of the label texture's label, in the same form.
__kernel void sob_labelWrite(ME_READ_TEXTURE(labelTexture), ME_WRITE_TEXTURE(output),
                             ME_BUFFER(labels), ME_PARAMS(LabelParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, output, x, y))
        return;
    uint label = 0;
    if (x < ME_TEXTURE_WIDTH(labelTexture) && y < ME_TEXTURE_HEIGHT(labelTexture))
        label = labelOf(ME_TEXEL(labelTexture, x, y));
    if (label != 0 && label < (uint)params->n)
        label = labelParent(ME_BUFFER_AT(uint, labels), label);
    ME_WRITE(output, x, y, labelTexel(label));
}

// ---- Passes over a label buffer ----

typedef struct {
    SobHeader header;
    int n;
    int sizeWidth;
    int sizeHeight;
} LabelSpanParams;

// 73: over items 0 to n - 1 of a buffer of sizeWidth x sizeHeight words: every label 2 to n is
// its own root again and word 0, the count, is 0.
__kernel void sob_labelSpan(ME_BUFFER(labels), ME_PARAMS(LabelSpanParams, params)) {
    const int i = ME_X;
    const long words = (long)params->sizeWidth * params->sizeHeight;
    if (ME_Y != 0 || i >= params->header.width || i >= params->n || i >= words)
        return;
    ME_BUFFER_AT(uint, labels)[i] = i == 0 ? 0u : (uint)i + 1u;
}

// 74: each pixel's word is the label of the source texel, in the label texture's form.
__kernel void sob_labelFromTexture(ME_READ_TEXTURE(source), ME_BUFFER(labels),
                                   ME_PARAMS(SobHeader, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (x >= params->width || y >= params->height)
        return;
    uint label = 0;
    if (x < ME_TEXTURE_WIDTH(source) && y < ME_TEXTURE_HEIGHT(source))
        label = labelOf(ME_TEXEL(source, x, y));
    ME_BUFFER_AT(uint, labels)[x + params->width * y] = label;
}

typedef struct {
    SobHeader header; // value: the line's half width, in output heights
    int n;            // rows each column walks
    float ahead;      // the label of pixels on the line ahead of the point
    float behind;     // the label of pixels on the line behind it
    float aspect;     // A
    float fitWidth;   // m x A
    float fitHeight;  // m
    float pointX;     // the point, in pixels
    float pointY;
    float dirX; // the line's direction, -sin and -cos of its angle
    float dirY;
} LabelLineParams;

// 75: one work item per column marks the pixels of a line through the point: within half width
// of it (measured with x scaled by A, in output heights), and within half the frame's extent
// along it as the frame fits rotated (kB x (|dirX| m A + |dirY| m)), the word becomes `ahead`
// or `behind` by the side of the point.
__kernel void sob_labelLine(ME_BUFFER(labels), ME_PARAMS(LabelLineParams, params)) {
    const int x = ME_X;
    if (ME_Y != 0 || x >= params->header.width)
        return;
    __global uint* words = ME_BUFFER_AT(uint, labels);
    const float2 dir = ME_FLOAT2(params->dirX, params->dirY);
    const float reach = 0.5f * (fabs(dir.x) * params->fitWidth + fabs(dir.y) * params->fitHeight);
    const int rows = min(params->n, params->header.height);
    for (int y = 0; y < rows; ++y) {
        const float2 v =
            ME_FLOAT2((x + 0.5f - params->pointX) / params->header.width * params->aspect,
                      (y + 0.5f - params->pointY) / params->header.height);
        const float along = dot(v, dir);
        const float across = fabs(v.x * dir.y - v.y * dir.x);
        if (across <= params->header.value && fabs(along) <= reach)
            words[x + params->header.width * y] =
                (uint)(along >= 0.0f ? params->ahead : params->behind);
    }
}

typedef struct {
    SobHeader header; // value: labels above it count as labelled
    float scale;      // v
    float amount;     // t, or kOne - t when inverted
} LabelMaskParams;

// 76: labelled pixels take a + (b - a) x amount; the others a x scale.
__kernel void sob_labelMask(ME_READ_TEXTURE(inputA), ME_READ_TEXTURE(inputB),
                            ME_WRITE_TEXTURE(output), ME_BUFFER(labels),
                            ME_PARAMS(LabelMaskParams, params)) {
    const int x = ME_X;
    const int y = ME_Y;
    if (ME_OUTSIDE(params->header, output, x, y))
        return;
    const float4 a = ME_TEXEL(inputA, min(x, (int)ME_TEXTURE_WIDTH(inputA) - 1),
                              min(y, (int)ME_TEXTURE_HEIGHT(inputA) - 1));
    const float4 b = ME_TEXEL(inputB, min(x, (int)ME_TEXTURE_WIDTH(inputB) - 1),
                              min(y, (int)ME_TEXTURE_HEIGHT(inputB) - 1));
    const uint label = ME_BUFFER_AT(uint, labels)[x + params->header.width * y];
    ME_WRITE(output, x, y,
             (float)label > params->header.value ? a + (b - a) * params->amount
                                                 : a * params->scale);
}
