// SPDX-License-Identifier: MIT
#include "fleet/FleetDevice.h"

#include "update/VersionGate.h"

bool FleetDevice::updatable() const
{
    // A device that was named but not heard fails at the first test, even if it answered a query.
    return announced && isUpdatableVersion(version) && accessMode() != AccessMode::AdHoc;
}
