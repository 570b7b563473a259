// SPDX-License-Identifier: MIT
#pragma once

#include "support/SimulatedModule.h"

// The channel tests' simulated module, on 127.0.1.2.
class ChannelModule : public SimulatedModule {
protected:
    ChannelModule() : SimulatedModule(QStringLiteral("127.0.1.2")) {}
};
