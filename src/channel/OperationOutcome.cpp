// SPDX-License-Identifier: MIT
#include "channel/OperationOutcome.h"

bool endedWell(Result result)
{
    switch (result) {
    case Result::Ok:
    case Result::Updated:
    case Result::WouldUpdate:
    case Result::UpToDate:
    case Result::NotApplicable:
    case Result::RestartPending:
    case Result::Held:
        return true;
    case Result::Refused:
    case Result::Failed:
    case Result::NotDone:
    case Result::NotFound:
        return false;
    }
    return false;
}
