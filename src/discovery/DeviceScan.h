#pragma once

class CommandChannel;
class OperationOwner;

// Listens for announcements, queries each device heard and fills the owner's
// device list in one go. Runs on the calling (worker) thread; shows no message
// of its own.
void scanDevices(OperationOwner &owner, CommandChannel &channel);
