// SPDX-License-Identifier: MIT
#include "discovery/ScanJob.h"

#include "channel/DeviceOperations.h"
#include "channel/OperationOwner.h"
#include "channel/TextTable.h"
#include "channel/UserMessages.h"

// Runs a whole scan on the calling thread; the wait texts are set before UM_SHOWWAIT is posted,
// and UM_SCANDONE is posted only after scanDevices() has returned.
int scanThreadProc(OperationOwner &owner, DeviceOperations &operations)
{
    owner.setShowProgress(0);
    owner.setWaitTexts(loadText(TextId::ScanCaption), loadText(TextId::ScanMessage));
    owner.postUserMessage(UM_SHOWWAIT);
    operations.scanDevices(owner);
    owner.postUserMessage(UM_SCANDONE);
    return 0;
}
