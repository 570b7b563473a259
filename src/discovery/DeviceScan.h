#pragma once

class CommandChannel;
class MacAddressLookup;
class OperationOwner;

// Listens for announcements, queries each device heard and fills the owner's
// device list in one go. Runs on the calling (worker) thread; shows no message
// of its own. A password-protected device is found in the neighbour table
// through macLookup; the first form uses the system's ping and table.
void scanDevices(OperationOwner &owner, CommandChannel &channel);
void scanDevices(OperationOwner &owner, CommandChannel &channel, const MacAddressLookup &macLookup);
