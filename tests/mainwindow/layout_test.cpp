/*
 * Checks ComputeMainLayout as plain arithmetic, without creating a window: a LayoutInput goes in
 * and a MainLayout of ControlRects comes out. The cases vary the inner width and height, then the
 * text measurements, and compare the result with numbers worked out beforehand. Positions and
 * sizes are whole numbers, so the cases include widths whose halves fall exactly between two of
 * them.
 */
#include "mainwindow/layout.h"

#include <gtest/gtest.h>

using namespace kelvara::mainwindow;

namespace {

// The fields it doesn't set keep LayoutInput's defaults, and the expected numbers below rest on
// them: a changed default shifts the results of all the tests here.
LayoutInput designInput(double W, double H)
{
    LayoutInput in;
    in.innerWidth = W;
    in.innerHeight = H;
    return in; // m 105, t 270, Copyright 240 high, Indexeslabel 195, text 195
}

TEST(MainLayoutTest, DesignSize)
{
    const MainLayout out = ComputeMainLayout(designInput(5055, 5475), 195);
    EXPECT_EQ(out.columnWidth, 2370); // 5055/2 - 1.5*105
    EXPECT_EQ(out.rightColumn, 2580); // 5055/2 + 105/2
    EXPECT_EQ(out.tables, (ControlRect{105, 270, 2370, 4920}));
    EXPECT_EQ(out.fields, (ControlRect{2580, 270, 2370, 3085}));   // 4920/3*2 - 195
    EXPECT_EQ(out.sql, (ControlRect{2580, 270, 2370, 4920}));      // as tall as Tables
    EXPECT_EQ(out.indexes, (ControlRect{2580, 3745, 2370, 1445})); // (4920-3085-195) - 195
    EXPECT_EQ(out.indexesLabel, (ControlRect{2580, 3535, 2370, 195}));
    EXPECT_EQ(out.tableName, (ControlRect{2580, 45, 2370, 195}));
    // 270 + 4920 + 45/2 = 5212.5: the even neighbour.
    EXPECT_EQ(out.copyright, (ControlRect{105, 5212, 4845, 240}));
}

TEST(MainLayoutTest, RoundingAndInvariants)
{
    // w, x, h and fh are column width, right column, Tables height and Fields height. For the
    // fourth case h = 3000 - 270 - 45 - 240 = 2445 and fh = 2445/3*2 - 195 = 1435.
    const struct {
        double W, H;
        long w, x, h, fh;
    } cases[] = {
        {5000, 5475, 2342, 2552, 4920, 3085},   // 2342.5 and 2552.5 go down to even
        {5002, 5475, 2344, 2554, 4920, 3085},   // 2343.5 and 2553.5 go up to even
        {5001, 5476, 2343, 2553, 4921, 3086},   // 3280.67 - 195
        {3930, 3000, 1808, 2018, 2445, 1435},   // near the minimum size
        {19080, 14000, 9382, 9592, 13445, 8768}, // maximised: halves again
    };
    for (const auto& c : cases) {
        const MainLayout out = ComputeMainLayout(designInput(c.W, c.H), 195);
        EXPECT_EQ(out.columnWidth, c.w) << c.W;
        EXPECT_EQ(out.rightColumn, c.x) << c.W;
        EXPECT_EQ(out.tables.height, c.h) << c.H;
        EXPECT_EQ(out.fields.height, c.fh) << c.H;
        // The index list ends where Tables ends; its heading stands 15 above it.
        EXPECT_EQ(out.indexes.top + out.indexes.height, out.tables.top + out.tables.height);
        EXPECT_EQ(out.indexesLabel.top + out.indexesLabel.height + 15, out.indexes.top);
        EXPECT_EQ(out.sql.height, out.tables.height);
        EXPECT_EQ(out.copyright.width, static_cast<long>(c.W) - 210);
        for (const ControlRect* r : {&out.fields, &out.indexes, &out.sql, &out.tableName, &out.indexesLabel})
            EXPECT_EQ(r->left, c.x);
    }
}

TEST(MainLayoutTest, TallerFontMovesTheLines)
{
    LayoutInput in = designInput(5055, 5475);
    in.textHeight = 255;
    in.indexesLabelHeight = 255;
    in.tablesTop = 330;
    in.copyrightHeight = 300;
    const MainLayout out = ComputeMainLayout(in, 255);
    EXPECT_EQ(out.tables.height, 5475 - 330 - 45 - 300);
    EXPECT_EQ(out.fields.height, 3200 - 255); // 4800/3*2 - th
    EXPECT_EQ(out.indexes.height, (4800 - 2945 - 255) - 255);
    EXPECT_EQ(out.tableName.height, 255);
}

} // namespace
