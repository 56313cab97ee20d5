// Included beside its includer: this file includes its own neighbour.
#include "factor.fxh"
float4 scaled(float4 c) { return c * FACTOR; }
