/*
 * Checks the arithmetic that rounds, centres, clamps and limits window rectangles, on plain
 * numbers without a real window. Most tests feed a table to one function and compare exactly, in
 * twips; the last works in pixels and device ratios. EXPECT_EQ carries on after a failure, so one
 * bad case doesn't hide the rest of its table.
 */
#include "support/placement.h"

#include <gtest/gtest.h>

using namespace kelvara::support;

namespace {

// At 1440 twips to the inch a pixel is 15 twips here: 1280 * 15 = 19200, 1024 * 15 = 15360.
const TwipSize kScreen{19200, 15360}; // 1280 x 1024 pixels at 96 dpi

TEST(RoundHalfEvenTest, HalvesGoToTheEvenNeighbour)
{
    const struct {
        double value, expected;
    } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {2.4, 2}, {2.6, 3}, {-2.6, -3}, {7, 7}};
    for (const auto& c : cases)
        EXPECT_EQ(RoundHalfEven(c.value), c.expected) << c.value;
}

TEST(CenteredOnScreenTest, CentresWithoutCorrection)
{
    // Half the free space goes on each side, whatever the window's old position: (19200 - 5175) /
    // 2 = 7012.5.
    const struct {
        TwipRect window;
        TwipRect expected;
    } cases[] = {
        {{100, 100, 5175, 6165}, {7012.5, 4597.5, 5175, 6165}}, // floating point, not rounded
        {{0, 0, 19200, 15360}, {0, 0, 19200, 15360}},
        {{0, 0, 30000, 20000}, {-5400, -2320, 30000, 20000}}, // larger than the screen: negative
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredOnScreen(c.window, kScreen), c.expected);
}

TEST(PlacedOnScreenTest, KeepsTheWindowInsideTheScreen)
{
    // A size passed in is cut to the screen, while a negative one keeps the current size uncut.
    // The position is then pulled back until the window fits: 18000 + 3000 passes 19200, so left
    // becomes 19200 - 3000 = 16200.
    const struct {
        const char* what;
        TwipSize current;
        double left, top, width, height;
        TwipRect expected;
    } cases[] = {
        {"inside: unchanged", {3000, 2000}, 1000, 500, 4000, 3000, {1000, 500, 4000, 3000}},
        {"negative size keeps the current one", {3000, 2000}, 1000, 500, -1, -1, {1000, 500, 3000, 2000}},
        {"larger than the screen: shrunk and at 0,0", {3000, 2000}, 500, 700, 25000, 18000, {0, 0, 19200, 15360}},
        {"past the right edge: right edge on the screen's", {3000, 2000}, 18000, 100, -1, -1, {16200, 100, 3000, 2000}},
        {"past the bottom edge", {3000, 2000}, 100, 14000, -1, -1, {100, 13360, 3000, 2000}},
        {"left of the screen", {3000, 2000}, -700, -20, -1, -1, {0, 0, 3000, 2000}},
        // A current size larger than the screen is kept, and so is the
        // position on that axis.
        {"kept width larger than the screen", {25000, 2000}, -300, 100, -1, -1, {-300, 100, 25000, 2000}},
        {"kept height larger than the screen", {3000, 16000}, 100, 900, -1, -1, {100, 900, 3000, 16000}},
        // The tutorial beside a main window near the right edge.
        {"tutorial near the right edge", {4500, 4000}, 17000, 2300, -1, -1, {14700, 2300, 4500, 4000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PlacedOnScreen(c.current, c.left, c.top, c.width, c.height, kScreen), c.expected) << c.what;
}

TEST(CenteredOverOwnerTest, CentresOverTheOwnerInsideTheScreen)
{
    // Unlike centring on the screen, this rounds, with halves to even: 3000 + (5175 - 4000) / 2 =
    // 3587.5 gives 3588, and 2000 + (6165 - 3000) / 2 = 3582.5 gives 3582.
    const struct {
        const char* what;
        TwipRect owner, window, expected;
    } cases[] = {
        {"plain", {3000, 2000, 5175, 6165}, {0, 0, 4000, 3000}, {3588, 3582, 4000, 3000}},
        {"halves go to even", {0, 0, 5001, 5001}, {0, 0, 4000, 4000}, {500, 500, 4000, 4000}},
        {"owner partly off the left edge", {-4000, 2000, 5175, 6165}, {0, 0, 4000, 3000}, {0, 3582, 4000, 3000}},
        {"owner maximised: centred on the screen", {0, 0, 19200, 15360}, {0, 0, 4000, 3000}, {7600, 6180, 4000, 3000}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CenteredOverOwner(c.owner, c.window, kScreen), c.expected) << c.what;
}

TEST(LimitedSizeTest, MainWindowLimits)
{
    const struct {
        TwipSize size;
        TwipSize expected;
    } cases[] = {
        {{5175, 6165}, {5175, 6165}}, {{3000, 6165}, {4050, 6165}}, {{5175, 2000}, {5175, 3660}},
        {{100, 100}, {4050, 3660}},   {{40000, 30000}, {40000, 30000}},
    };
    // The limits are minimum and maximum width, then minimum and maximum height; a maximum of 0 or
    // -1 sets none, so 40000 x 30000 stays.
    for (const auto& c : cases)
        EXPECT_EQ(LimitedSize(c.size, 4050, 0, 3660, -1), c.expected);
}

TEST(LimitedSizeTest, MaximaBeforeMinima)
{
    // The parentheses around TwipSize keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(LimitedSize({9000, 9000}, 0, 6000, 0, 5000), (TwipSize{6000, 5000}));
    // A maximum below the minimum: the minimum wins, as it is applied last.
    EXPECT_EQ(LimitedSize({9000, 9000}, 7000, 6000, 8000, 5000), (TwipSize{7000, 8000}));
}

TEST(SpanOnWholeDevicePixelsTest, FrameEdgesOnWholeDevicePixels)
{
    // The first pixel moves up and the last one down, so the span never grows. At 1.5 even
    // positions are whole: {7, 150} covers 7 to 156, the start becomes 8, and 156 - 8 + 1 = 149.
    const struct {
        PixelSpan span;
        int offset;
        double ratio;
        PixelSpan expected;
    } cases[] = {
        {{7, 150}, 0, 1.0, {7, 150}},  // whole ratios stay
        {{7, 150}, 0, 2.0, {7, 150}},
        {{8, 151}, 0, 1.5, {8, 151}},  // 12 and (8 + 150) * 1.5 = 237: already whole
        {{7, 150}, 0, 1.5, {8, 149}},  // 10.5 -> 12; the last pixel 156 is whole
        {{8, 150}, 0, 1.5, {8, 149}},  // the last pixel 157 -> 156
        {{7, 151}, 21, 1.5, {7, 151}}, // where the span starts in the window counts: 28 and 178
        {{7, 150}, 0, 1.25, {8, 149}}, // in quarters: multiples of 4
        {{5, 100}, 0, 1.75, {8, 97}},
        {{5, 4}, 0, 1.5, {5, 4}},      // too short to move
    };
    for (const auto& c : cases)
        EXPECT_EQ(SpanOnWholeDevicePixels(c.span, c.offset, c.ratio), c.expected)
            << c.span.start << "+" << c.span.length << " at " << c.offset << " x" << c.ratio;
}

} // namespace
