#include "call_contexts.h"
#include "effects/geometry_params.h"
#include "host/records/param_registry.h"

#include <gtest/gtest.h>

namespace me {
namespace {

using namespace me::standin;

TEST(GeometryParams, ReadTheLayerSizeAndMirrorTheHostsBack) {
    Host host;
    ParamRegistry registry;
    ParamRoot root(registry);
    GeometryParams geometry;
    {
        auto unset = test::commandContext(host, abi::command::kParamChanged);
        EXPECT_FALSE(geometry.geometryValues(*unset));
    }
    geometry.define(&root);
    {
        const auto setup =
            test::commandContext(host, abi::command::kParamSetup, {.params = host.paramArray()});
        registry.clear();
        root.addToHost(*setup);
        setup->paramTable().applyChanges(*setup);
    }
    ASSERT_EQ(host.params().size(), 4u);

    std::int32_t changed = 1;
    const auto context = test::paramCommandContext(host, abi::command::kParamChanged, &changed);
    const auto values = geometry.geometryValues(*context);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->width, 1920.0);
    EXPECT_EQ(values->height, 1080.0);
    EXPECT_EQ(values->ratio, 1.0);

    host.time.sourceRect = TimeFacts::Rect{0, 0, 640, 480, 2, 1};
    LayerGeometry::refresh(*context, geometry);
    context->paramTable().applyChanges(*context);
    ASSERT_EQ(host.writes().size(), 3u);
    const auto again = test::paramCommandContext(host, abi::command::kParamChanged, &changed);
    const auto mirrored = geometry.geometryValues(*again);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->width, 640.0);
    EXPECT_EQ(mirrored->height, 480.0);
    EXPECT_EQ(mirrored->ratio, 2.0);
}

} // namespace
} // namespace me
