// SPDX-License-Identifier: MIT
#include "fleet/FleetDevice.h"

#include "update/VersionGate.h"

bool FleetDevice::updatable() const
{
    return heard && isUpdatableVersion(version) && accessMode() != AccessMode::AdHoc;
}
