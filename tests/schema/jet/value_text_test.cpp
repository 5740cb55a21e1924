// Jet's stored forms of dates, decimals, currency and GUIDs as the canonical
// texts the targets write.
#include "schema/jet/table_rows.h"
#include "schema/row_value.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using namespace kelvara::schema;

// Checks the converters by exact text, one test per stored form: raw day counts, scaled integers,
// digit strings or byte arrays go in, and the canonical text must come out. The tests share no
// state and can run in any order. The chosen values sit at the ends of ranges and at points where
// rounding, sign or byte order changes the result.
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
        {44000.999999, "2020-06-18 23:59:59.914"}, // milliseconds kept
        {-2.9999999, "1899-12-28 23:59:59.991"},
        {43831.0 + 1.0 / 86400, "2020-01-01 00:00:01"},
        {36525.0 + 86399.999 / 86400, "1999-12-31 23:59:59.999"}, // never into the next day
        {36525.0 + 86399.9996 / 86400, "1999-12-31 23:59:59.999"}, // nor into the next second
        {36525.0 + 43200.5 / 86400, "1999-12-31 12:00:00.5"},
        {36525.0 + 43200.05 / 86400, "1999-12-31 12:00:00.05"},
        {-1.0 - 0.25 / 86400, "1899-12-29 00:00:00.25"},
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
    // The argument counts ten-thousandths. This minimum has no positive counterpart in 64 bits, so
    // negating it before formatting would overflow.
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
    // Byte 0 holds the sign; each following word is little-endian, so 5E CE 4F 20 is 0x204FCE5E.
    // Scale 10 leaves 18 of the 28 digits before the point.
    EXPECT_EQ(jet::jetDecimalText(bytes, 10), "-999999999999999999.9999999999");
    unsigned char small[17] = {0x00, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0};
    EXPECT_EQ(jet::jetDecimalText(small, 4), "0.0016");
}

// Date/Time Extended: days since 0001-01-01 and 100 ns steps of the day,
// from the first day of year 1 to the last step of 9999.
TEST(ExtendedDateText, DaysAndStepsAsCalendarDatesWithTheirFraction)
{
    struct Case {
        std::string bytes;
        std::optional<std::string> text;
    };
    auto stored = [](const char* days, const char* steps) {
        return std::string(days) + ":" + steps + ":7" + std::string(1, '\0');
    };
    const Case cases[] = {
        {stored("0000000000000000000", "0000000000000000000"), "0001-01-01 00:00:00"},
        {stored("0000000000003652058", "0000000863999999999"), "9999-12-31 23:59:59.9999999"},
        {stored("0000000000000693593", "0000000000000000000"), "1899-12-30 00:00:00"},
        {stored("0000000000000737954", "0000000819123456789"), "2021-06-14 22:45:12.3456789"},
        {stored("0000000000000737954", "0000000000010000000"), "2021-06-14 00:00:01"},
        {stored("0000000000000737954", "0000000000001200000"), "2021-06-14 00:00:00.12"}, // no trailing zeros
        {stored("0000000000003652059", "0000000000000000000"), std::nullopt}, // past 9999-12-31
        {stored("0000000000000737954", "0000000864000000000"), std::nullopt}, // a whole day of steps
        {stored("00000000000007379x4", "0000000000000000000"), std::nullopt},
        {"0000000000000737954:000000000000", std::nullopt}, // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(jet::extendedDateText(c.bytes), c.text) << c.bytes;
}

// A calculated Decimal: length, scale, sign, then the value in 32- and
// 64-bit little-endian pieces, the most significant first.
TEST(CalculatedDecimalText, ScaleSignAndPiecesMostSignificantFirst)
{
    auto bytes = [](std::initializer_list<int> list) {
        std::string out;
        for (int b : list)
            out += static_cast<char>(b);
        return out;
    };
    struct Case {
        std::string bytes;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        // 16 bytes: two quad words; 50325 at scale 3
        {bytes({18, 0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x95, 0xC4, 0, 0, 0, 0, 0, 0}), "50.325"},
        // 12 bytes: a word (2^64 times 1), then a quad word (5), negative, scale 2
        {bytes({14, 0, 2, 1, 1, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0, 0}), "-184467440737095516.21"},
        {bytes({14, 0, 2, 0, 1, 0, 0, 0, 5, 0, 0}), std::nullopt}, // cut short
    };
    for (const auto& c : cases)
        EXPECT_EQ(jet::calculatedDecimalText(c.bytes), c.text);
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
    // Widened to double, 0.1f would read 0.10000000149011612, so singles need shortest digits of
    // their own.
    EXPECT_EQ(singleText(0.1f), "0.1");
    EXPECT_EQ(doubleText(0.1), "0.1");
    EXPECT_EQ(doubleText(-1.7976931348623157e308), "-1.7976931348623157e+308");
    EXPECT_EQ(doubleText(std::numeric_limits<double>::infinity()), "inf");
}

} // namespace
