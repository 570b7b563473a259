// SPDX-License-Identifier: MIT
#pragma once

class DeviceOperations;
class OperationOwner;

// Worker entry of a scan: opens the wait dialog, scans, reports the end.
int scanThreadProc(OperationOwner &owner, DeviceOperations &operations);
