#pragma once

#include "effects/instance_services.h"

namespace me {

// The report layer's side of the effect instances: their status documents, the stall
// monitor's shares and the reporter's state.
InstanceServices reporterInstanceServices();

} // namespace me
