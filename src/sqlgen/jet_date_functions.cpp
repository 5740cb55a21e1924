// Jet's date functions: DatePart, DateAdd, DateDiff (and Year(), Month(),
// ... in jet_functions.h), by the target's interval patterns.
#include "sqlgen/jet_functions.h"

#include "sqlgen/jet_tokens.h"

#include <string>
#include <utility>

namespace kelvara::sqlgen {
namespace {

// The result is an index into the interval patterns, so callers must catch the -1 of an unknown
// code before using it.
int intervalOf(std::string_view code)
{
    static constexpr std::pair<std::string_view, Interval> codes[] = {
        {"yyyy", kYear}, {"q", kQuarter}, {"m", kMonth}, {"y", kDayOfYear}, {"d", kDay},
        {"w", kWeekday}, {"ww", kWeek},  {"h", kHour},   {"n", kMinute},    {"s", kSecond}};
    for (const auto& [c, i] : codes)
        if (sameJetWord(code, c))
            return i;
    return -1;
}

// Callers detect failure by refusal, not by the returned text, so refusal must be empty on entry.
// interval is an index fit for use only when refusal stays empty.
std::string intervalArgument(const JetFunctionCall& call, std::size_t i, std::string& refusal, int& interval)
{
    // The interval picks the pattern while the SQL is being written, so a field or expression,
    // known only when the query runs, can't serve.
    if (call.args[i]->kind != JetExprKind::String) {
        refusal = std::string(call.name) + "() with an interval that isn't a literal";
        return {};
    }
    interval = intervalOf(call.args[i]->text);
    if (interval < 0) {
        refusal = std::string(call.name) + "() with the interval \"" + call.args[i]->text.substr(0, 10) + "\"";
        return {};
    }
    return call.args[i]->text;
}

} // namespace

std::string writeDatePart(const JetFunctionCall& call, std::string& refusal)
{
    int interval = -1;
    intervalArgument(call, 0, refusal, interval);
    if (!refusal.empty())
        return {};
    if (call.args.size() > 2) {
        // DatePart("w", x, 1) keeps Sunday as day 1; other first days and week rules differ.
        const bool sundayFirst = call.args[2]->kind == JetExprKind::Number && call.args[2]->text == "1";
        // A fourth argument, the week rule, is refused even when Sunday is the first day.
        if (!sundayFirst || call.args.size() > 3) {
            refusal = "DatePart() with a first day of the week or year";
            return {};
        }
    }
    // On PostgreSQL "q" finds the quarter's pattern, while "ww" finds an empty one and is refused.
    const std::string_view pattern = call.target.intervals->part[interval];
    if (pattern.empty()) {
        refusal = "DatePart() by \"" + call.args[0]->text + "\" in " + std::string(call.target.name());
        return {};
    }
    return fill1(pattern, call.sql[1]);
}

std::string writeDateAdd(const JetFunctionCall& call, std::string& refusal)
{
    int interval = -1;
    intervalArgument(call, 0, refusal, interval);
    if (!refusal.empty())
        return {};
    const std::string_view pattern = call.target.intervals->add[interval];
    if (pattern.empty()) {
        refusal = "DateAdd() by \"" + call.args[0]->text + "\" in " + std::string(call.target.name()) +
                  " (its month arithmetic doesn't stop at the end of a month)";
        return {};
    }
    // sql[0], the interval's own text, is not used. DateAdd("d", 3, x) puts 3 into {0} and x into
    // {1}, the order the add patterns expect.
    return fill(pattern, {call.sql[1], call.sql[2]});
}

std::string writeDateDiff(const JetFunctionCall& call, std::string& refusal)
{
    int interval = -1;
    intervalArgument(call, 0, refusal, interval);
    if (!refusal.empty())
        return {};
    // Refused for each interval, even one such as "h" that no first day could change.
    if (call.args.size() > 3) {
        refusal = "DateDiff() with a first day of the week or year";
        return {};
    }
    const std::string_view pattern = call.target.intervals->diff[interval];
    if (pattern.empty()) {
        refusal = "DateDiff() by \"" + call.args[0]->text + "\"";
        return {};
    }
    // {0} is the start and {1} the end, so a later second date gives a positive count. From 10:59
    // to 11:01, "h" gives 1, as one full hour is crossed.
    return fill(pattern, {call.sql[1], call.sql[2]});
}

} // namespace kelvara::sqlgen
