#include "channel/LedToggle.h"
// placeholder: replaced by the LED work
int toggleLed(CommandChannel &, OperationOwner &, const QString &) { return -1; }
