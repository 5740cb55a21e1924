// What the engines' translation tables (sqlgen/engines/*.cpp) are made of:
// the function writers every engine shares, the rows of Jet's functions they
// all have (KW_COMMON_FUNCTIONS), and the shapes of their interval and date
// format tables. The translator itself is jet_translation.h.
#pragma once

#include "sqlgen/jet_translation.h"

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen {

// Puts args into {0}, {1}, ... of a pattern.
std::string fill(std::string_view pattern, const std::vector<std::string>& args);
std::string fill1(std::string_view pattern, const std::string& a);

// ---- Intervals of DatePart, DateAdd and DateDiff --------------------------

enum Interval { kYear, kQuarter, kMonth, kDayOfYear, kDay, kWeekday, kWeek, kHour, kMinute, kSecond, kIntervalCount };

// {0}: the date. "" = none.
struct IntervalPatterns {
    std::string_view part[kIntervalCount];
    std::string_view add[kIntervalCount];  // {0}: the number, {1}: the date
    std::string_view diff[kIntervalCount]; // {0}: the first date, {1}: the second
};

// ---- Format ----------------------------------------------------------------

enum FormatPart {
    kFYear4, kFYear2, kFQuarter, kFMonthName, kFMonthAbbr, kFMonth2, kFMonth1, kFDayName, kFDayAbbr, kFDay2, kFDay1,
    kFHour2, kFHour1, kFHour12_2, kFHour12_1, kFMinute2, kFMinute1, kFSecond2, kFSecond1, kFAmPm, kFPartCount
};

// For each part either a piece of the target's format pattern or an
// expression ({0}: the value); "" = none.
struct FormatPieces {
    std::string_view call; // {0}: the value, {1}: the pattern
    std::string_view pattern[kFPartCount];
    std::string_view expression[kFPartCount];
    std::string_view (*literal)(char c, std::string& buffer); // a literal character inside the pattern
};

// A literal character of a strftime-like pattern: % doubled.
std::string_view percentFormatLiteral(char c, std::string& buffer);

// ---- The shared function writers -------------------------------------------

std::string writeDatePart(const JetFunctionCall& call, std::string& refusal);
std::string writeDateAdd(const JetFunctionCall& call, std::string& refusal);
std::string writeDateDiff(const JetFunctionCall& call, std::string& refusal);
std::string writeFormat(const JetFunctionCall& call, std::string& refusal);
std::string writeLength(const JetFunctionCall& call, std::string& refusal);
std::string writeLeft(const JetFunctionCall& call, std::string& refusal);
std::string writeRight(const JetFunctionCall& call, std::string& refusal);
std::string writeMid(const JetFunctionCall& call, std::string& refusal);
std::string writeInStr(const JetFunctionCall& call, std::string& refusal);
std::string writeNz(const JetFunctionCall& call, std::string& refusal);
std::string writeCurrency(const JetFunctionCall& call, std::string& refusal);
std::string writeRound(const JetFunctionCall& call, std::string& refusal);
std::string refuseFirstLast(const JetFunctionCall& call, std::string& refusal);

// Jet's rounding of a half to the even neighbour, in the target's SQL.
std::string halfEven(const JetSqlTarget& target, const std::string& value);

// Year(), Month(), ...: DatePart with a fixed interval.
template <Interval I>
std::string writeDatePartOf(const JetFunctionCall& call, std::string&)
{
    return fill1(call.target.intervals->part[I], call.sql[0]);
}

// CLng, CInt: rounded as Jet rounds, then cast to the engine's `Type`.
template <const char* Type>
std::string writeWholeNumber(const JetFunctionCall& call, std::string&)
{
    return "CAST(" + halfEven(call.target, call.sql[0]) + " AS " + Type + ")";
}

// ---- Function tables -------------------------------------------------------

// The rows every engine's function table starts with.
#define KW_COMMON_FUNCTIONS                                                                                                  \
    {"UCase", 1, 1, JetValueType::Text, {"UPPER({0})"}},                                                                     \
    {"LCase", 1, 1, JetValueType::Text, {"LOWER({0})"}},                                                                     \
    {"Trim", 1, 1, JetValueType::Text, {"TRIM({0})"}},                                                                       \
    {"LTrim", 1, 1, JetValueType::Text, {"LTRIM({0})"}},                                                                     \
    {"RTrim", 1, 1, JetValueType::Text, {"RTRIM({0})"}},                                                                     \
    {"Abs", 1, 1, JetValueType::Number, {"ABS({0})"}},                                                                       \
    {"Sgn", 1, 1, JetValueType::Number, {"SIGN({0})"}},                                                                      \
    {"Int", 1, 1, JetValueType::Number, {"FLOOR({0})"}},                                                                     \
    {"Sqr", 1, 1, JetValueType::Number, {"SQRT({0})"}},                                                                      \
    {"IIf", 3, 3, JetValueType::Unknown, {"CASE WHEN {0} THEN {1} ELSE {2} END"}},                                           \
    {"Nz", 1, 2, JetValueType::Unknown, {}, writeNz},                                                                        \
    {"Round", 1, 2, JetValueType::Number, {}, writeRound},                                                                   \
    {"Left", 2, 2, JetValueType::Text, {}, writeLeft},                                                                       \
    {"Right", 2, 2, JetValueType::Text, {}, writeRight},                                                                     \
    {"Mid", 2, 3, JetValueType::Text, {}, writeMid},                                                                         \
    {"InStr", 2, 4, JetValueType::Number, {}, writeInStr},                                                                   \
    {"Format", 2, 2, JetValueType::Text, {}, writeFormat},                                                                   \
    {"DatePart", 2, 4, JetValueType::Number, {}, writeDatePart},                                                             \
    {"DateAdd", 3, 3, JetValueType::Date, {}, writeDateAdd},                                                                 \
    {"DateDiff", 3, 5, JetValueType::Number, {}, writeDateDiff},                                                             \
    {"Year", 1, 1, JetValueType::Number, {}, writeDatePartOf<kYear>},                                                        \
    {"Month", 1, 1, JetValueType::Number, {}, writeDatePartOf<kMonth>},                                                      \
    {"Day", 1, 1, JetValueType::Number, {}, writeDatePartOf<kDay>},                                                          \
    {"Weekday", 1, 1, JetValueType::Number, {}, writeDatePartOf<kWeekday>},                                                  \
    {"Hour", 1, 1, JetValueType::Number, {}, writeDatePartOf<kHour>},                                                        \
    {"Minute", 1, 1, JetValueType::Number, {}, writeDatePartOf<kMinute>},                                                    \
    {"Second", 1, 1, JetValueType::Number, {}, writeDatePartOf<kSecond>},                                                    \
    {"Count", 1, 1, JetValueType::Number, {"COUNT({0})"}, nullptr, true},                                                    \
    {"Sum", 1, 1, JetValueType::Number, {"SUM({0})"}, nullptr, true},                                                        \
    {"Avg", 1, 1, JetValueType::Number, {"AVG({0})"}, nullptr, true},                                                        \
    {"Min", 1, 1, JetValueType::Unknown, {"MIN({0})"}, nullptr, true},                                                       \
    {"Max", 1, 1, JetValueType::Unknown, {"MAX({0})"}, nullptr, true},                                                       \
    {"First", 1, 1, JetValueType::Unknown, {}, refuseFirstLast, true},                                                       \
    {"Last", 1, 1, JetValueType::Unknown, {}, refuseFirstLast, true}


} // namespace kelvara::sqlgen
