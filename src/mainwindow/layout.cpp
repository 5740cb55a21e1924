#include "mainwindow/layout.h"

#include "support/placement.h"

namespace kelvara::mainwindow {

namespace {

// The nearest whole number; exactly halfway goes to the even one.
long nearest(double value)
{
    return static_cast<long>(support::RoundHalfEven(value));
}

} // namespace

MainLayout ComputeMainLayout(const LayoutInput& in, long headingHeight)
{
    const double W = in.innerWidth;
    const double H = in.innerHeight;
    const double m = in.tablesLeft;
    const long t = in.tablesTop;

    MainLayout out;
    // Three margins of m frame two columns: W 5175 and m 105 give w 2430 and x 2640, ending at
    // 5070.
    const long w = nearest(W / 2 - 1.5 * m);
    const long x = nearest(W / 2 + m / 2);
    const long h = nearest(H - t - kHeadingTop - in.copyrightHeight);
    const long fh = nearest(static_cast<double>(h) / 3 * 2 - in.textHeight);
    const long ih = nearest(static_cast<double>(h - fh) - in.textHeight);
    out.columnWidth = w;
    out.rightColumn = x;

    out.tables = {in.tablesLeft, t, w, h};
    out.fields = {x, t, w, fh};
    out.sql = {x, t, w, out.tables.height};
    out.tableName = {x, kHeadingTop, w, headingHeight};

    out.indexes.left = x;
    out.indexes.width = w;
    out.indexes.height = ih - in.indexesLabelHeight;
    // Placed from the bottom up, so the height must be set first; both columns then end on the
    // same line.
    out.indexes.top = out.tables.top + out.tables.height - out.indexes.height;

    out.indexesLabel = {x, out.indexes.top - in.indexesLabelHeight - 15, w, in.indexesLabelHeight};

    const double strip = H - out.tables.height - out.tables.top - in.copyrightHeight;
    out.copyright = {in.copyrightLeft, nearest(out.tables.top + out.tables.height + strip / 2),
                     nearest(W - 2 * in.copyrightLeft), in.copyrightHeight};
    return out;
}

} // namespace kelvara::mainwindow
