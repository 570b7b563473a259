// SPDX-License-Identifier: MIT
#pragma once

class DeviceOperations;
class OperationOwner;

// Worker entry of an update: opens the wait dialog with its bar, runs the
// update, sets the bar to 100 and reports the end.
int updateThreadProc(OperationOwner &owner, DeviceOperations &operations);
