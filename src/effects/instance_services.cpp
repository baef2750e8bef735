/*
 * Keeps one process-wide set of services, empty until set; setting replaces it in place behind
 * earlier references.
 */
#include "effects/instance_services.h"

namespace me {

namespace {

InstanceServices& installed() {
    static InstanceServices services;
    return services;
}

} // namespace

void setInstanceServices(InstanceServices services) {
    installed() = std::move(services);
}

const InstanceServices& instanceServices() {
    return installed();
}

} // namespace me
