#include "discovery/DeviceScan.h"
// placeholder: replaced by the discovery work
void scanDevices(OperationOwner &, CommandChannel &) {}
