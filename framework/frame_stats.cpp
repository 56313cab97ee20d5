/*
 * Counts frames and, when an interval is over, turns the count into a rate and a line of text
 * about the picture. renderStep calls it once for each frame it has rendered, before Present. The
 * text ends up in frameStatistics.
 */
#include "render_app.h"

#include "display_names.h"

#include <cstdio>

float statsLastTime = 0.0f;
DWORD statsFrameCount = 0;

// Rebuilds the rate and the statistics text about once a second of real time.
void CRenderApp::updateFrameStats()
{
    float now = FrameTimer(ClockReadAbsolute);
    statsFrameCount++;
    // An interval of exactly one second still waits, so the divisor below is above 1.
    if (!(now - statsLastTime > 1.0f))
        return;
    // 90 frames in 1.5 seconds give 60. The rate is taken before the time and the count start
    // again.
    framesPerSecond = (float)statsFrameCount / (now - statsLastTime);
    statsLastTime = now;
    statsFrameCount = 0;

    char formatText[100];
    D3DFORMAT adapterFormat = settings.activeMode().Format;
    D3DFORMAT backBufferFormat = backBufferDesc.Format;
    if (adapterFormat == backBufferFormat)
        snprintf(formatText, sizeof(formatText), "%s", formatName(adapterFormat, false));
    else
        snprintf(formatText, sizeof(formatText), "backbuf %s, adapter %s", formatName(backBufferFormat, false),
                 formatName(adapterFormat, false));

    char depthText[100] = "";
    if (catalogue.wantsDepthBuffer)
        snprintf(depthText, sizeof(depthText), " (%s)", formatName(settings.activeDepthStencil(), false));

    char multisampleText[40] = "";
    D3DMULTISAMPLE_TYPE multisample = settings.activeMultisample();
    // The sample-count constants have the count as their value, so four samples print as 4x;
    // without multisampling the text stays empty.
    if (multisample == D3DMULTISAMPLE_NONMASKABLE)
        snprintf(multisampleText, sizeof(multisampleText), " (Nonmaskable Multisample)");
    else if (multisample >= D3DMULTISAMPLE_2_SAMPLES && multisample <= D3DMULTISAMPLE_16_SAMPLES)
        snprintf(multisampleText, sizeof(multisampleText), " (%dx Multisample)", (int)multisample);

    char text[320];
    snprintf(text, sizeof(text), "%.02f fps (%dx%d), %s%s%s", framesPerSecond, (int)backBufferDesc.Width,
             (int)backBufferDesc.Height, formatText, depthText, multisampleText);
    copyTextBounded(frameStatistics, text, sizeof(frameStatistics));
}
