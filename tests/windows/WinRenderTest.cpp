// The demo rendered on Windows sounds as on Linux: the same patch, MIDI and random seed give
// the same samples, within rounding of the two platforms' maths libraries.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tools/render/WavFile.h"

TEST(WinRender, DemoMatchesTheLinuxRender) {
    Input onLinux, onWindows;
    std::string error;
    ASSERT_TRUE(ReadWav(KV_RENDER_DIR "/demo-linux.wav", onLinux, error)) << error;
    ASSERT_TRUE(ReadWav(KV_RENDER_DIR "/demo-windows.wav", onWindows, error)) << error;
    EXPECT_EQ(onWindows.rate, onLinux.rate);
    ASSERT_EQ(onWindows.left.size(), onLinux.left.size());
    ASSERT_GT(onLinux.left.size(), size_t(onLinux.rate));

    float peak = 0;
    for (size_t i = 0; i < onLinux.left.size(); ++i)
        peak = std::max({peak, std::fabs(onLinux.left[i]), std::fabs(onLinux.right[i])});
    ASSERT_GT(peak, 0.01f);
    double worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < onLinux.left.size(); ++i) {
        const double d = std::max(std::fabs(double(onWindows.left[i]) - onLinux.left[i]),
                                  std::fabs(double(onWindows.right[i]) - onLinux.right[i]));
        if (d > worst) {
            worst = d;
            worstAt = i;
        }
    }
    RecordProperty("largest_difference_of_peak", std::to_string(worst / peak));
    EXPECT_LE(worst, 1e-6 * peak) << "at frame " << worstAt << " of " << onLinux.left.size()
                                  << ", peak " << peak;
}
