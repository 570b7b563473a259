#include "update/FirmwareSettings.h"
// placeholder: replaced by the update work
FirmwareSettings loadFirmwareSettings() { return {}; }
QString missingSettingsNotice(const FirmwareSettings &) { return {}; }
