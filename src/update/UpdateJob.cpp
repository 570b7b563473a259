#include "update/UpdateJob.h"

#include "channel/DeviceOperations.h"
#include "channel/OperationOwner.h"
#include "ui/TextTable.h"
#include "ui/UserMessages.h"

int updateThreadProc(OperationOwner &owner, DeviceOperations &operations)
{
    owner.setShowProgress(1);
    owner.setWaitTexts(loadText(252), loadText(253));
    owner.postUserMessage(UM_SHOWWAIT);
    operations.runFirmwareUpdate(owner);
    owner.setProgressPosition(100);
    owner.postUserMessage(UM_UPDATEDONE);
    return 0;
}
