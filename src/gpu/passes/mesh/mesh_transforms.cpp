/*
 * Builds up the mesh's row-major 4x4 transform and its alpha. Rotation, scale and translation
 * multiply on the right, so on column vectors the latest call acts first.
 */
#include "gpu/passes/mesh/mesh_buffer.h"
#include "gpu/passes/mesh/mesh_constants.h"
#include "runtime/values/vector_math.h"

#include <cmath>

namespace me {

// The axis (ax, ay, az) must have unit length, as it is not normalised here; the fourth column and
// row stay as they are.
void MeshBuffer::rotate(float angle, float ax, float ay, float az) {
    const float c = std::cos(angle * mesh::kRotateScale);
    const float s = std::sin(angle * mesh::kRotateScale);
    const float a = 1.0f - c;
    const float r[3][3] = {
        {ax * ax * a + c, ax * ay * a - az * s, ax * az * a + ay * s},
        {ax * ay * a + az * s, ay * ay * a + c, ay * az * a - ax * s},
        {ax * az * a - ay * s, ay * az * a + ax * s, az * az * a + c},
    };
    for (int row = 0; row < 3; ++row) {
        float* m = &transform_[4 * row];
        // Copied first because the loop overwrites the three values it reads.
        const float m0 = m[0], m1 = m[1], m2 = m[2];
        for (int k = 0; k < 3; ++k)
            m[k] = m0 * r[k][0] + m1 * r[k][1] + m2 * r[k][2];
    }
}

void MeshBuffer::scale(float sx, float sy, float sz) {
    for (int row = 0; row < 4; ++row) {
        transform_[4 * row] *= sx;
        transform_[4 * row + 1] *= sy;
        transform_[4 * row + 2] *= sz;
    }
}

void MeshBuffer::translate(float tx, float ty, float tz) {
    for (int row = 0; row < 3; ++row) {
        float* m = &transform_[4 * row];
        m[3] += tx * m[0] + ty * m[1] + tz * m[2];
    }
}

void MeshBuffer::setAlpha(float value) {
    alpha_ = clampf(value, 0.0f, 1.0f);
}

} // namespace me
