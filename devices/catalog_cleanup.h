// Destroying catalogue records with everything they own; null pointers are skipped.
#pragma once

#include "device_records.h"

void destroyCombo(DeviceCombo* combo);
void destroyDeviceKind(DeviceKindRecord* deviceKind);
void destroyAdapter(AdapterRecord* adapter);
