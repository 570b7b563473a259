#include "ui/TextTable.h"
// placeholder until the table lands
QString loadText(int) { return {}; }
