#include "update/FirmwareUpdate.h"
// placeholder: replaced by the update work
void runFirmwareUpdate(OperationOwner &, CommandChannel &, const FirmwareSettings &) {}
