// SPDX-License-Identifier: MIT
#include "update/UpdateJob.h"

#include "channel/DeviceOperations.h"
#include "channel/OperationOwner.h"
#include "channel/TextTable.h"
#include "channel/UserMessages.h"

// Sets the bar and the texts before it posts UM_SHOWWAIT, and posts UM_UPDATEDONE only after
// runFirmwareUpdate() has returned; the result is 0 whatever the update came to.
int updateThreadProc(OperationOwner &owner, DeviceOperations &operations)
{
    owner.setShowProgress(1);
    owner.setWaitTexts(loadText(TextId::UpdateCaption), loadText(TextId::UpdateMessage));
    owner.postUserMessage(UM_SHOWWAIT);
    operations.runFirmwareUpdate(owner);
    owner.setProgressPosition(100);
    owner.postUserMessage(UM_UPDATEDONE);
    return 0;
}
