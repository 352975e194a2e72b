#include "Model/DeviceDiscoveryInformation.h"
