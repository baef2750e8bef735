#include "call_contexts.h"
#include "effects/effect_catalogue.h"
#include "effects/effect_instance.h"
#include "effects/geometry_params.h"
#include "effects/render/host_frame_provider.h"
#include "error_capture.h"
#include "host/records/param_registry.h"

#include <cstring>
#include <gtest/gtest.h>
#include <set>

namespace me {
namespace {

using namespace me::standin;
using namespace abi::param;

TEST(GeometryParams, ReadTheLayerSizeAndMirrorTheHostsBack) {
    Host host;
    ParamRegistry registry;
    ParamRoot root(registry);
    GeometryParams geometry;
    {
        auto unset = test::commandContext(host, abi::command::kParamChanged);
        // Before define has run there are no parameters to read, so the result is empty rather
        // than a set of zeros.
        EXPECT_FALSE(geometry.geometryValues(*unset));
    }
    geometry.define(&root, false);
    {
        const auto setup =
            test::commandContext(host, abi::command::kParamSetup, {.params = host.paramArray()});
        // The registry is emptied before the tree is sent, so the setup call starts its
        // registration from nothing.
        registry.clear();
        root.addToHost(*setup);
        setup->paramTable().applyChanges(*setup);
    }
    // Four of these are the geometry's own: the checkbox and the three floats. The false given to
    // define leaves out the layer input.
    ASSERT_EQ(host.params().size(), 5u);

    std::int32_t changed = 1;
    const auto context = test::paramCommandContext(host, abi::command::kParamChanged, &changed);
    const auto values = geometry.geometryValues(*context);
    ASSERT_TRUE(values);
    EXPECT_EQ(values->width, 1920.0);
    EXPECT_EQ(values->height, 1080.0);
    EXPECT_EQ(values->ratio, 1.0);

    // The last two numbers are the pixel ratio as a fraction: 2 / 1 must come back as 2.0, beside
    // a size of 640 by 480.
    host.time.sourceRect = TimeFacts::Rect{0, 0, 640, 480, 2, 1};
    LayerGeometry::refresh(*context, geometry);
    context->paramTable().applyChanges(*context);
    // Width, height and ratio make three writes; the checkbox is not among them.
    ASSERT_EQ(host.writes().size(), 3u);
    // The values are read back through a second context, so they are seen to have gone through the
    // host and not just to have stayed in the first one.
    const auto again = test::paramCommandContext(host, abi::command::kParamChanged, &changed);
    const auto mirrored = geometry.geometryValues(*again);
    ASSERT_TRUE(mirrored);
    EXPECT_EQ(mirrored->width, 640.0);
    EXPECT_EQ(mirrored->height, 480.0);
    EXPECT_EQ(mirrored->ratio, 2.0);
}

// An effect instance's whole parameter tree, sent to a host stand-in.
class InstanceGeometry : public ::testing::Test {
protected:
    // The pending error outlives a test, so it is cleared on both sides: nothing left by an
    // earlier test gets in, and nothing from this one gets out.
    InstanceGeometry() { test::clearPendingError(); }
    ~InstanceGeometry() override { test::clearPendingError(); }

    // The order matters: the tree has to be defined before setupParameters can send it, and
    // applyChanges ends the call. Host and effect must both outlive the checks, since the tests go
    // on using them.
    static void setUp(Host& host, EffectInstance& effect) {
        effect.defineParameters();
        auto setup = test::paramCommandContext(host, abi::command::kParamSetup);
        effect.setupParameters(*setup);
        setup->paramTable().applyChanges(*setup);
    }
};

// Reads one value from the raw bytes of an added record. T must match the stored width: an item's
// current value may be a double while its default is a float. A record number past the end throws
// instead of reading stray memory.
template <typename T>
T field(const Host& host, std::size_t record, std::size_t offset) {
    return abi::load<T>(host.addedRecords().at(record).data(), offset);
}

std::string nameOf(const Host& host, std::size_t record) {
    const char* text = reinterpret_cast<const char*>(host.addedRecords().at(record).data());
    // The length is bounded by the field, so a name that fills it without a closing zero is not
    // read past its end.
    return std::string(text + kName, strnlen(text + kName, kNameSize));
}

TEST_F(InstanceGeometry, TheCheckboxAndFloatsGoLastAndTheLayerInputOnlyWhereTheDescriptorAsks) {
    struct Case {
        std::uint32_t id;
        bool layerInput;
    };
    // K7RB keeps the newer conventions (flagC 1); JJJQ the older ones, which take a layer.
    for (const Case& c : {Case{kModuleEffectId, false}, Case{abi::memoryOrderCode("JJJQ"), true}}) {
        SCOPED_TRACE(c.id);
        Host host;
        EffectInstance effect{c.id};
        ASSERT_NE(effect.descriptor(), nullptr);
        setUp(host, effect);
        const std::size_t count = host.addedRecords().size();
        // The geometry's records close the list: checkbox and three floats make 4, and a layer
        // input makes 5. With 5, first is the checkbox, first + 1 to first + 3 are the floats and
        // count - 1 is the layer.
        const std::size_t first = count - (c.layerInput ? 5 : 4);
        // The next check reads record first - 1, which would wrap around if first were 0.
        ASSERT_GT(first, 0u);
        // The version group ends the instance's own tree just before them.
        EXPECT_EQ(field<std::int32_t>(host, first - 1, kType), kTypeGroupEnd);

        // The checkbox has the index 8026 but is sent ahead of 8023 to 8025, so the order of the
        // records does not follow their indices.
        EXPECT_EQ(field<std::int32_t>(host, first, kIndex), 8026);
        EXPECT_EQ(field<std::int32_t>(host, first, kType), kTypeCheckbox);
        EXPECT_EQ(field<std::int32_t>(host, first, kValue), 0);
        EXPECT_EQ(field<std::uint8_t>(host, first, kCheckboxDefault), 0);
        EXPECT_EQ(nameOf(host, first), "Layer geometry");
        struct Float {
            std::int32_t index;
            const char* name;
            float value, maximum;
        };
        const Float floats[] = {{8023, "Layer width", 1920.0f, 32768.0f},
                                {8024, "Layer height", 1080.0f, 32768.0f},
                                {8025, "Pixel ratio", 1.0f, 10.0f}};
        for (std::size_t i = 0; i < 3; ++i) {
            const std::size_t r = first + 1 + i;
            EXPECT_EQ(field<std::int32_t>(host, r, kIndex), floats[i].index);
            EXPECT_EQ(field<std::int32_t>(host, r, kType), kTypeFloat);
            EXPECT_EQ(nameOf(host, r), floats[i].name);
            // The current value is stored as a double, while the default and the limits below are
            // floats.
            EXPECT_EQ(field<double>(host, r, kValue), floats[i].value);
            EXPECT_EQ(field<float>(host, r, kFloatDefault), floats[i].value);
            EXPECT_EQ(field<float>(host, r, kFloatMin), 0.0f);
            EXPECT_EQ(field<float>(host, r, kFloatMax), floats[i].maximum);
        }

        const LayerInputParam* layer = effect.geometryParams().layerInput();
        const HostFrameProvider provider(effect);
        // The frame provider must hold the very parameter the geometry defined, or null where
        // there is none.
        EXPECT_EQ(provider.layerParam(), layer);
        std::size_t layers = 0;
        // The whole tree is counted and not just its end, so a second layer input elsewhere would
        // be noticed.
        for (std::size_t r = 0; r < count; ++r)
            layers += field<std::int32_t>(host, r, kType) == kTypeLayer;
        EXPECT_EQ(layers, c.layerInput ? 1u : 0u);
        if (!c.layerInput) {
            EXPECT_EQ(layer, nullptr);
            continue;
        }
        ASSERT_NE(layer, nullptr);
        EXPECT_EQ(field<std::int32_t>(host, count - 1, kIndex), 8027);
        EXPECT_EQ(field<std::int32_t>(host, count - 1, kType), kTypeLayer);
        EXPECT_EQ(field<std::int32_t>(host, count - 1, kLayerOption), 0);
        // The provider checks the layer out at the host index of that record.
        EXPECT_EQ(layer->hostIndex(), std::int32_t(count));
    }
}

TEST_F(InstanceGeometry, CommandFourteenRefreshesTheGeometryBeforeTheObservers) {
    Host host;
    EffectInstance effect{kModuleEffectId};
    setUp(host, effect);
    host.time.sourceRect = TimeFacts::Rect{0, 0, 640, 480, 2, 1};
    // What an observer connected ahead of every other finds in the width parameter.
    struct WidthSeen final : UiUpdateObserver {
        FloatParam* width = nullptr;
        std::vector<float> seen;
        void onUpdateParamUi(CallContext& context) override {
            // The value is read through the context of the running call, so it shows what an
            // observer can see at that moment.
            seen.push_back(width->floatValue(context));
        }
    } observer;
    // The pointer is set before the observer is connected, because the callback uses it without a
    // check.
    observer.width = &effect.geometryParams().width();
    effect.uiUpdateObservers.connect(observer, -1);

    // A call whose values may be written takes the host's size before the observers run.
    std::int32_t changed = 0;
    auto writable = test::paramCommandContext(host, abi::command::kParamChanged, &changed);
    effect.updateParamUi(*writable);
    writable->paramTable().applyChanges(*writable);
    // Repeated writes to one parameter collapse in the set, so a count of 1 below means written at
    // least once.
    std::set<std::int32_t> written;
    for (const auto& write : host.writes())
        written.insert(write.first);
    GeometryParams& geometry = effect.geometryParams();
    for (const ParamDef* param : {&geometry.width(), &geometry.height(), &geometry.ratio()})
        EXPECT_EQ(written.count(param->hostIndex()), 1u) << param->hostIndex();
    // Command 14 itself may not write values: the observers see them as they stand.
    const std::size_t writes = host.writes().size();
    // The size changes again so that a refresh in this call would show: the observer would see 800
    // instead of 640, and the number of writes would grow.
    host.time.sourceRect = TimeFacts::Rect{0, 0, 800, 600, 1, 1};
    auto update = test::paramCommandContext(host, abi::command::kUpdateParamUi);
    effect.updateParamUi(*update);
    update->paramTable().applyChanges(*update);
    // The first 640 shows that the refresh ran before the observer, as the default width is 1920;
    // the second shows that command 14 left the value alone.
    EXPECT_EQ(observer.seen, (std::vector<float>{640.0f, 640.0f}));
    EXPECT_EQ(host.writes().size(), writes);
    // The observer is declared after the effect and so is destroyed first; it has to leave the
    // effect's list before that.
    effect.uiUpdateObservers.disconnect(observer);
}

} // namespace
} // namespace me
