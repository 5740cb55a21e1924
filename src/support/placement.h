// The arithmetic of window placement, on rectangles in twips and with no
// widgets: window_placement.h applies it to real windows.
#pragma once

namespace kelvara::support {

struct TwipRect {
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;

    bool operator==(const TwipRect&) const = default;
};

struct TwipSize {
    double width = 0;
    double height = 0;

    bool operator==(const TwipSize&) const = default;
};

// The nearest whole number; a value exactly halfway goes to the even one.
double RoundHalfEven(double value);

// The window centred on the screen, in floating point and with no
// correction: a window larger than the screen gets a negative position.
TwipRect CenteredOnScreen(const TwipRect& window, const TwipSize& screen);

// Where PlaceForm puts a window now of size `current`, asked for left, top,
// width and height (a negative width or height keeps the current one):
// shrunk to the screen and moved inside it.
TwipRect PlacedOnScreen(const TwipSize& current, double left, double top, double width, double height,
                        const TwipSize& screen);

// The window centred over its owner (whole twips), then placed on the screen.
TwipRect CenteredOverOwner(const TwipRect& owner, const TwipRect& window, const TwipSize& screen);

// The size within the limits (a limit of 0 or less is none); maxima first,
// then minima.
TwipSize LimitedSize(const TwipSize& size, double minWidth, double maxWidth, double minHeight, double maxHeight);

// A control's extent along one axis, in logical pixels: its first pixel and
// how many it covers.
struct PixelSpan {
    int start = 0;
    int length = 0;

    bool operator==(const PixelSpan&) const = default;
};

// The span moved inwards, by at most a few pixels, so that its first and
// last pixels begin on whole device pixels when the window is drawn at
// `ratio` device pixels per logical pixel; `offset` is where the span's
// coordinates start in the window. A frame line drawn on a pixel that begins
// between two device pixels may vanish (at 150 %, every other one). Whole
// ratios, and spans with no such pixels near their ends, stay as they are.
PixelSpan SpanOnWholeDevicePixels(PixelSpan span, int offset, double ratio);

} // namespace kelvara::support
