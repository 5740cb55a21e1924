// Where the main window's controls go for a given inner size: a pure
// computation in twips, run on every resize.
#pragma once

namespace kelvara::mainwindow {

struct ControlRect {
    long left = 0;
    long top = 0;
    long width = 0;
    long height = 0;

    bool operator==(const ControlRect&) const = default;
};

// What the computation takes from the window as it stands.
struct LayoutInput {
    double innerWidth = 0;     // W
    double innerHeight = 0;    // H
    long tablesLeft = 105;     // m, never changes
    long tablesTop = 270;      // t, never changes
    long copyrightLeft = 105;  // never changes
    long copyrightHeight = 240;
    long indexesLabelHeight = 195;
    long textHeight = 195;     // th: the height of "W" in the window's font
};

struct MainLayout {
    ControlRect tables, fields, sql, indexes, tableName, indexesLabel, copyright;
    long columnWidth = 0;   // w
    long rightColumn = 0;   // x
};

// The design tops of the two column headings.
constexpr long kHeadingTop = 45;
// The window's design size and the smallest size it may be given.
constexpr long kDesignWidth = 5175;
constexpr long kDesignHeight = 6165;
constexpr long kMinimumWidth = 4050;
constexpr long kMinimumHeight = 3660;

// The two column headings keep their design top and height; the heights of
// the headings are passed in as the caller measured them.
MainLayout ComputeMainLayout(const LayoutInput& in, long headingHeight);

} // namespace kelvara::mainwindow
