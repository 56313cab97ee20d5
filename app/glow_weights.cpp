#include "glow_app.h"

#include <cmath>

namespace {

// Per-channel variances of the two Gaussian curves: red spreads farthest, blue least.
const float channelSpreads[2][3] = {
    {30.0f, 17.5f, 9.8f},
    {20.0f, 11.2f, 7.5f},
};

}  // namespace

// Eight taps at the odd distances 1, 3, ... 15; each weight counts twice (both sides of the
// centre), so each channel's taps add up to 0.5.
void CGlowApp::computeGlowWeights()
{
    for (int set = 0; set < 2; set++) {
        D3DXVECTOR4* taps = &glowWeights[8 * set];
        float sums[3] = {0.0f, 0.0f, 0.0f};
        for (int k = 0; k < 8; k++) {
            float x = (float)(2 * k + 1);
            float weights[3];
            for (int ch = 0; ch < 3; ch++) {
                float argument = -0.5f * x * x / channelSpreads[set][ch];
                weights[ch] = (float)exp((double)argument);
                sums[ch] += 2.0f * weights[ch];
            }
            taps[k] = D3DXVECTOR4(weights[0], weights[1], weights[2], 1.0f);
        }
        for (int k = 0; k < 8; k++) {
            taps[k].x /= sums[0];
            taps[k].y /= sums[1];
            taps[k].z /= sums[2];
        }
    }
}
