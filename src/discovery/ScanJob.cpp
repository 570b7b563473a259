#include "discovery/ScanJob.h"

#include "channel/DeviceOperations.h"
#include "channel/OperationOwner.h"
#include "ui/TextTable.h"
#include "ui/UserMessages.h"

int scanThreadProc(OperationOwner &owner, DeviceOperations &operations)
{
    owner.setShowProgress(0);
    owner.setWaitTexts(loadText(172), loadText(173));
    owner.postUserMessage(UM_SHOWWAIT);
    operations.scanDevices(owner);
    owner.postUserMessage(UM_SCANDONE);
    return 0;
}
