// Image pixels reach windows of every true-colour layout: the channels land in the visual's
// masks, scaled to their widths.
#include <gtest/gtest.h>

#include "platform/gui/x11/x11image.h"

TEST(X11Image, PixelsLandInTheVisualsChannels) {
    struct Case {
        uint32_t argb;
        unsigned long red, green, blue;
        unsigned long pixel;
    };
    const Case cases[] = {
        // The image's own layout: the colour as it is, alpha dropped.
        {0xff123456u, 0xff0000, 0xff00, 0xff, 0x123456},
        {0x80402010u, 0xff0000, 0xff00, 0xff, 0x402010},
        // Blue and red swapped.
        {0xff123456u, 0xff, 0xff00, 0xff0000, 0x563412},
        // 16 bits, 5-6-5: full channels fill their masks, half rounds to the nearest step.
        {0xffffffffu, 0xf800, 0x7e0, 0x1f, 0xffff},
        {0xffff0000u, 0xf800, 0x7e0, 0x1f, 0xf800},
        {0xff00ff00u, 0xf800, 0x7e0, 0x1f, 0x7e0},
        {0xff808080u, 0xf800, 0x7e0, 0x1f, (16ul << 11) | (32ul << 5) | 16ul},
        // 15 bits, 5-5-5.
        {0xff0000ffu, 0x7c00, 0x3e0, 0x1f, 0x1f},
        // 30 bits, 10-10-10.
        {0xffff00ffu, 0x3ff00000, 0xffc00, 0x3ff, 0x3ff003ff},
    };
    for (const Case& c : cases)
        EXPECT_EQ(x11::pixelOf(c.argb, c.red, c.green, c.blue), c.pixel) << std::hex << c.argb;
}
