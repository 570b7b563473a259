// SPDX-License-Identifier: MIT
#pragma once

#include "support/SimulatedModule.h"
#include "update/FirmwareSettings.h"

// The update tests' simulated module, on 127.0.3.2, with the fake dialog set up
// for an update of an infrastructure-mode device and settings that name
// harmless test values.
class UpdateModule : public SimulatedModule {
protected:
    UpdateModule() : SimulatedModule(QStringLiteral("127.0.3.2"))
    {
        owner.updateIp = moduleIp;
        owner.updateMode = AccessMode::Infrastructure;
        settings.firmwareServerHost = QStringLiteral("ftp.example.net");
        settings.firmwareServerPassword = QStringLiteral("test-only-pass");
        settings.reachabilityHost = QStringLiteral("ping.example.net");
    }

    FirmwareSettings settings;
};
