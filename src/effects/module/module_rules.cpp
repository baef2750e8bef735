/*
 * Maps the zoom method's mode and a checkbox to the state flags that the rules of the effect's
 * sliders hand back.
 */
#include "effects/module/module_rules.h"

#include "params/param_ui_rules.h"

namespace me::module {

std::int32_t shownForMode0(std::int32_t mode) {
    return mode == 0 ? ui_state::kShow : ui_state::kHide;
}

std::int32_t shownForMode1(std::int32_t mode) {
    return mode == 1 ? ui_state::kShow : ui_state::kHide;
}

std::int32_t enabledByModeAndCheck(std::int32_t mode, bool checked) {
    return mode != 1 && checked ? ui_state::kDisable : ui_state::kEnable;
}

} // namespace me::module
