// Jet's stored forms of dates, decimals, currency and GUIDs as the canonical
// texts the targets write.
#include "schema/jet/table_rows.h"
#include "schema/row_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

using namespace kelvara::schema;

struct DateCase {
    double days;
    const char* text;
};

TEST(JetDateText, DayCountsAsCalendarDatesAndTimes)
{
    const DateCase cases[] = {
        {0.0, "1899-12-30 00:00:00"},
        {1.5, "1899-12-31 12:00:00"},
        {2.0, "1900-01-01 00:00:00"},
        {60.0, "1900-02-28 00:00:00"},  // no 29 February 1900
        {61.0, "1900-03-01 00:00:00"},
        {-1.0, "1899-12-29 00:00:00"},
        {-1.25, "1899-12-29 06:00:00"}, // before day 0 the fraction is the time as it stands
        {-0.5, "1899-12-30 12:00:00"},
        {-657434.0, "0100-01-01 00:00:00"},
        {2958465.999988426, "9999-12-31 23:59:59"},
        {50424.75, "2038-01-19 18:00:00"}, // past the 32-bit epoch's end
        {44000.999999, "2020-06-18 23:59:59"}, // 23:59:59.914 stays on its day
        {-2.9999999, "1899-12-28 23:59:59"},
        {43831.0 + 1.0 / 86400, "2020-01-01 00:00:01"}, // a whole second as the nearest double
        {40798.890575902777, "2011-09-12 21:22:25"}, // 21:22:25.758, never the next second
        {36525.0 + 86399.9996 / 86400, "1999-12-31 23:59:59"},
        {-1.0 - 0.75 / 86400, "1899-12-29 00:00:00"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(jet::jetDateText(c.days), c.text) << c.days;
}

TEST(DecimalTexts, ExactWithoutTrailingZeros)
{
    EXPECT_EQ(currencyText(0), "0");
    EXPECT_EQ(currencyText(10000), "1");
    EXPECT_EQ(currencyText(-5000), "-0.5");
    EXPECT_EQ(currencyText(1), "0.0001");
    EXPECT_EQ(currencyText(std::numeric_limits<std::int64_t>::max()), "922337203685477.5807");
    EXPECT_EQ(currencyText(std::numeric_limits<std::int64_t>::min()), "-922337203685477.5808");
    EXPECT_EQ(decimalText(true, "000", 4), "0"); // never "-0"
    EXPECT_EQ(decimalText(false, "123", 5), "0.00123");
    EXPECT_EQ(decimalText(false, "12", -2), "1200");
}

TEST(JetDecimalText, SignAndFourWordsMostSignificantFirst)
{
    // 28 nines at scale 10: 9999999999999999999999999999 = 0x204FCE5E 3E250261 0FFFFFFF
    unsigned char bytes[17] = {0x80, 0x00, 0x00, 0x00, 0x00, 0x5E, 0xCE, 0x4F, 0x20,
                               0x61, 0x02, 0x25, 0x3E, 0xFF, 0xFF, 0xFF, 0x0F};
    EXPECT_EQ(jet::jetDecimalText(bytes, 10), "-999999999999999999.9999999999");
    unsigned char small[17] = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
    EXPECT_EQ(jet::jetDecimalText(small, 4), "0.0016");
}

TEST(JetGuidText, MixedEndianAsDaoShowsIt)
{
    const unsigned char b[16] = {0x1E, 0x3C, 0x0F, 0x6A, 0x2B, 0x1D, 0x5D, 0x4C,
                                 0x8E, 0x9F, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB};
    EXPECT_EQ(jet::jetGuidText(b), "6A0F3C1E-1D2B-4C5D-8E9F-0123456789AB");
}

TEST(RealTexts, ShortestThatReadsBack)
{
    EXPECT_EQ(singleText(3.4e38f), "3.4e+38");
    EXPECT_EQ(singleText(0.1f), "0.1");
    EXPECT_EQ(doubleText(0.1), "0.1");
    EXPECT_EQ(doubleText(-1.7976931348623157e308), "-1.7976931348623157e+308");
    EXPECT_EQ(doubleText(std::numeric_limits<double>::infinity()), "inf");
}

} // namespace
