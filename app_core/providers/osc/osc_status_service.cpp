/*
 * Builds the status holder, which needs nothing else from the container.
 */
#include "app_core/providers/osc/osc_status_service.h"

#include <memory>

namespace mix {

const Provider<OscStatusService> OscStatusService::provider{
    [](Container&) { return std::make_unique<OscStatusService>(); }};

}  // namespace mix
