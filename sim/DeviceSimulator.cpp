#include "DeviceSimulator.h"
// placeholder until the simulator lands
struct DeviceSimulator::Impl {};
DeviceSimulator::DeviceSimulator() = default;
DeviceSimulator::~DeviceSimulator() = default;
