/*
 * Walks a format from left to right, mostly a run of equal letters at a time, and lists its parts
 * and literal characters in the same order. Two flags carry meaning from one item to others: an
 * hour turns a following m or mm into minutes, and AM/PM anywhere turns the hours into twelve-hour
 * parts once the walk is done. Anything unread rejects the whole format, so callers never get a
 * partial list.
 */
#include "sqlgen/jet_date_format.h"

#include "sqlgen/jet_tokens.h"

#include <cctype>
#include <string>
#include <utility>

namespace kelvara::sqlgen::jet {

std::optional<std::vector<FormatItem>> parseDateFormat(std::string_view f)
{
    static constexpr std::pair<std::string_view, std::string_view> named[] = {
        {"short date", "m/d/yyyy"},   {"medium date", "dd-mmm-yy"}, {"long date", "dddd, mmmm d, yyyy"},
        {"short time", "hh:nn"},      {"medium time", "hh:nn AM/PM"}, {"long time", "h:nn:ss AM/PM"}};
    // Holds the pattern of a named format. It must live as long as the loop, because f becomes a
    // view into it.
    std::string expanded;
    for (const auto& [n, pattern] : named)
        if (sameJetWord(f, n))
            expanded = pattern;
    if (!expanded.empty())
        f = expanded;
    std::vector<FormatItem> items;
    bool anyPart = false;
    bool afterHour = false;
    bool twelveHour = false;
    std::size_t i = 0;
    // Counts how often c repeats from i on, in either case, without moving i.
    auto run = [&](char c) {
        std::size_t n = 0;
        while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c)
            ++n;
        return n;
    };
    while (i < f.size()) {
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        int part = -1;
        std::size_t len = 1;
        if (c == 'y') {
            len = run('y');
            if (len == 4)
                part = kFYear4;
            else if (len == 2)
                part = kFYear2;
            else
                return std::nullopt;
        } else if (c == 'q') {
            part = kFQuarter;
        } else if (c == 'm') {
            len = run('m');
            // In "hh:mm" the colon leaves afterHour set, so mm is minutes. Three or four m are a
            // month name even there.
            if (afterHour && len <= 2)
                part = len == 2 ? kFMinute2 : kFMinute1;
            else if (len == 4)
                part = kFMonthName;
            else if (len == 3)
                part = kFMonthAbbr;
            else if (len == 2)
                part = kFMonth2;
            else if (len == 1)
                part = kFMonth1;
            else
                return std::nullopt;
        } else if (c == 'd') {
            len = run('d');
            if (len == 4)
                part = kFDayName;
            else if (len == 3)
                part = kFDayAbbr;
            else if (len == 2)
                part = kFDay2;
            else if (len == 1)
                part = kFDay1;
            else
                return std::nullopt;
        } else if (c == 'h') {
            len = run('h');
            if (len > 2)
                return std::nullopt;
            part = len == 2 ? kFHour2 : kFHour1;
        } else if (c == 'n') {
            len = run('n');
            if (len > 2)
                return std::nullopt;
            part = len == 2 ? kFMinute2 : kFMinute1;
        } else if (c == 's') {
            len = run('s');
            if (len > 2)
                return std::nullopt;
            part = len == 2 ? kFSecond2 : kFSecond1;
        } else if (c == 'a' && i + 5 <= f.size() && f.substr(i, 5) == "AM/PM") {
            // Only capitals match here; "am/pm" falls through to the refusal.
            part = kFAmPm;
            len = 5;
            twelveHour = true;
        } else if (c == '\\' && i + 1 < f.size()) {
            // Takes the next character as it stands, in its own case. A backslash at the very end
            // has nothing to escape and is refused.
            items.push_back({-1, f[i + 1]});
            i += 2;
            continue;
        } else if (c == '"') {
            const std::size_t end = f.find('"', i + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            for (std::size_t k = i + 1; k < end; ++k)
                items.push_back({-1, f[k]});
            i = end + 1;
            continue;
        } else if (std::string_view(" /-:.,").find(c) != std::string_view::npos) {
            items.push_back({-1, f[i]});
            ++i;
            continue;
        } else {
            return std::nullopt;
        }
        // Minutes leave the flag as it was, and any other part but an hour clears it: in "h:nn:ss
        // m" the m is a month.
        if (part != kFMinute1 && part != kFMinute2)
            afterHour = part == kFHour1 || part == kFHour2;
        anyPart = true;
        items.push_back({part, 0});
        i += len;
    }
    // Literals alone, or an empty format, are not a date format.
    if (!anyPart)
        return std::nullopt;
    // A second pass, because in "h:nn AM/PM" the hour is stored before AM/PM is seen.
    if (twelveHour)
        for (FormatItem& item : items)
            if (item.part == kFHour1 || item.part == kFHour2)
                item.part = item.part == kFHour1 ? kFHour12_1 : kFHour12_2;
    return items;
}

} // namespace kelvara::sqlgen::jet
