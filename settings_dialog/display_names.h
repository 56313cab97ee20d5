// The names of device enumerations and formats that the settings dialog lists and the frame
// statistics line shows. Every result is a constant text that lives for the whole run.
#pragma once

#include "device_catalog.h"

const char* deviceTypeName(D3DDEVTYPE deviceType);
const char* multisampleTypeName(D3DMULTISAMPLE_TYPE multisampleType);
const char* vertexProcessingTypeName(VertexProcessingType vertexProcessing);
const char* presentIntervalName(UINT interval);
// Without the prefix the leading "D3DFMT_" is left out ("X8R8G8B8").
const char* formatName(D3DFORMAT format, bool withPrefix);
