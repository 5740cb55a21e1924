/*
 * Computes window positions and sizes, and pixel spans for sharp frame lines, as pure functions
 * without shared state. CenteredOverOwner rounds its position with RoundHalfEven and leaves the
 * fitting to PlacedOnScreen.
 */
#include "support/placement.h"

#include <cmath>

namespace kelvara::support {

double RoundHalfEven(double value)
{
    const double lower = std::floor(value);
    const double fraction = value - lower;
    if (fraction > 0.5)
        return lower + 1;
    if (fraction < 0.5)
        return lower;
    // 2.5 gives 2 and 3.5 gives 4. As floor rounds down, -2.5 has lower -3, which is odd, and
    // gives -2.
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

TwipRect CenteredOnScreen(const TwipRect& window, const TwipSize& screen)
{
    return {screen.width / 2 - window.width / 2, screen.height / 2 - window.height / 2, window.width,
            window.height};
}

TwipRect PlacedOnScreen(const TwipSize& current, double left, double top, double width, double height,
                        const TwipSize& screen)
{
    if (height < 0)
        height = current.height;
    else if (height > screen.height)
        height = screen.height;
    if (width < 0)
        width = current.width;
    else if (width > screen.width)
        width = screen.width;

    // Only a kept size can still exceed the screen here, and such a window stays at the position
    // asked for. Otherwise, on a screen 1000 wide, a width of 400 at left 800 would end at 1200,
    // so left becomes 600.
    if (width <= screen.width) {
        if (left + width > screen.width)
            left = screen.width - width;
        if (left < 0)
            left = 0;
    }
    if (height <= screen.height) {
        if (top + height > screen.height)
            top = screen.height - height;
        if (top < 0)
            top = 0;
    }
    return {left, top, width, height};
}

TwipRect CenteredOverOwner(const TwipRect& owner, const TwipRect& window, const TwipSize& screen)
{
    const double left = RoundHalfEven(owner.left + owner.width / 2 - window.width / 2);
    const double top = RoundHalfEven(owner.top + owner.height / 2 - window.height / 2);
    // The -1s keep the window's own size, even if it is larger than the screen.
    return PlacedOnScreen({window.width, window.height}, left, top, -1, -1, screen);
}

TwipSize LimitedSize(const TwipSize& size, double minWidth, double maxWidth, double minHeight, double maxHeight)
{
    TwipSize limited = size;
    if (maxWidth > 0 && limited.width > maxWidth)
        limited.width = maxWidth;
    if (minWidth > 0 && limited.width < minWidth)
        limited.width = minWidth;
    if (maxHeight > 0 && limited.height > maxHeight)
        limited.height = maxHeight;
    // Coming last, a minimum wins over a smaller maximum: height 400 with maximum 300 and minimum
    // 500 ends at 500.
    if (minHeight > 0 && limited.height < minHeight)
        limited.height = minHeight;
    return limited;
}

namespace {

// How far a span's end may move to reach a whole device pixel: enough for
// ratios in quarters (125 %, 175 %) and thirds.
constexpr int kLargestShift = 3;

bool onWholeDevicePixel(int pixel, double ratio)
{
    const double device = pixel * ratio;
    // The tolerance absorbs floating-point error in ratios such as 4/3.
    return std::abs(device - std::round(device)) < 1e-6;
}

} // namespace

PixelSpan SpanOnWholeDevicePixels(PixelSpan span, int offset, double ratio)
{
    // Pixel 1 lands on a whole device pixel only at whole ratios. Spans of up to 7 pixels are left
    // alone; one of 8, moved by 3 at both ends, keeps 2.
    if (ratio <= 0 || onWholeDevicePixel(1, ratio) || span.length <= 2 * kLargestShift + 1)
        return span;
    // At ratio 1.5 and offset 0, a span from 1 of length 10 moves its start to 2 (device pixel 3),
    // while its last pixel 10 (device pixel 15) stays: the result is start 2, length 9.
    int first = span.start;
    while (first - span.start <= kLargestShift && !onWholeDevicePixel(offset + first, ratio))
        ++first;
    const int lastBefore = span.start + span.length - 1;
    int last = lastBefore;
    while (lastBefore - last <= kLargestShift && !onWholeDevicePixel(offset + last, ratio))
        --last;
    // A shift beyond the limit means the search failed; then neither end moves.
    if (first - span.start > kLargestShift || lastBefore - last > kLargestShift)
        return span;
    return {first, last - first + 1};
}

} // namespace kelvara::support
