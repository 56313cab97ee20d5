// Whole frames at fixed virtual times against committed pictures, and the reference device
// against the fast one. GLOW_UPDATE_GOLDEN=1 rewrites the pictures from the HAL run.
//
// Tolerance against the committed pictures: at most 0.1 % of the pixels may differ by more
// than 2 levels in a channel (float rounding on another compiler or CPU flips a few edge
// pixels). HAL and REF share their arithmetic and must agree bit for bit.
#include "glow_run.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace {

const char refOnlyProfile[] = "[adapter]\ndescription = Glow Reference-Only Machine\ndevices = REF\n";

struct TimedFrame {
    const char* name;
    int framesBefore;    // frames run since the previous picture
    const char* keysHeld;  // held through those frames
};

// 0.5 s in; 2.5 s in; then 1 s more with the model turned left and up and the camera moved away.
const TimedFrame timedFrames[] = {
    {"frame_030", 30, nullptr},
    {"frame_150", 120, nullptr},
    {"frame_210_keys", 60, "key down LEFT; key down UP; key down Z"},
};

class GoldenFrames : public GlowRun {
protected:
    std::vector<Picture> playTimedFrames()
    {
        std::vector<Picture> pictures;
        for (const TimedFrame& frame : timedFrames) {
            if (frame.keysHeld)
                keys(frame.keysHeld);
            runFrames(frame.framesBefore);
            pictures.push_back(window());
        }
        return pictures;
    }
    static std::string goldenPath(const char* name)
    {
        return std::string(GLOW_SOURCE_DIR) + "/tests/e2e_frames/golden/" + name + ".png";
    }
};

TEST_F(GoldenFrames, HalFramesMatchTheCommittedPictures)
{
    ASSERT_EQ(start(), S_OK);
    ASSERT_EQ(app().deviceCaps.DeviceType, D3DDEVTYPE_HAL);
    std::vector<Picture> pictures = playTimedFrames();
    const char* update = std::getenv("GLOW_UPDATE_GOLDEN");
    for (size_t i = 0; i < pictures.size(); i++) {
        const char* name = timedFrames[i].name;
        if (update && *update == '1') {
            ASSERT_TRUE(writePicture(goldenPath(name), pictures[i])) << goldenPath(name);
            continue;
        }
        std::optional<Picture> golden = readPicture(goldenPath(name));
        ASSERT_TRUE(golden) << "missing " << goldenPath(name);
        PictureDifference difference = comparePictures(pictures[i], *golden, 2);
        EXPECT_LE(difference.pixelsOver, pictures[i].pixels.size() / 1000)
            << name << ": largest channel difference " << difference.largest;
        if (HasFailure())
            writePicture(std::string(GLOW_BINARY_DIR) + "/" + name + "_actual.png", pictures[i]);
    }
}

TEST_F(GoldenFrames, ReferenceDeviceDrawsTheSameFrames)
{
    std::vector<Picture> hal, ref;
    ASSERT_EQ(start(), S_OK);
    hal = playTimedFrames();
    restart();
    ASSERT_EQ(start(refOnlyProfile), S_OK);
    ASSERT_EQ(app().deviceCaps.DeviceType, D3DDEVTYPE_REF);
    ref = playTimedFrames();
    for (size_t i = 0; i < hal.size(); i++) {
        // The device description and the statistics line name the device; blank both lines.
        for (Picture* p : {&hal[i], &ref[i]})
            for (int y = p->height - 60; y < p->height - 20; y++)
                std::fill_n(&p->pixels[size_t(y) * size_t(p->width)], p->width, 0u);
        PictureDifference difference = comparePictures(hal[i], ref[i], 0);
        EXPECT_EQ(difference.pixelsOver, 0u) << timedFrames[i].name << ": largest difference " << difference.largest;
        if (difference.pixelsOver != 0) {
            std::string stem = std::string(GLOW_BINARY_DIR) + "/" + timedFrames[i].name;
            writePicture(stem + "_hal.png", hal[i]);
            writePicture(stem + "_ref.png", ref[i]);
        }
    }
}

}  // namespace
