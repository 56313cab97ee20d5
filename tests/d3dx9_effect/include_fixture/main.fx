#include "sub/helpers.fxh"
float4 main(float4 c : COLOR0) : COLOR { return scaled(c); }
