/*
 * Splits Jet SQL text into tokens and turns the text of a date literal into calendar fields. The
 * tokenizer makes one pass from left to right: the first character picks a branch, which consumes
 * its token and moves the index past it. The first error ends the pass and leaves a message with a
 * position in place of the tokens. A date token carries its raw text, and whether that text is a
 * real date is decided only by parseJetDate. That function cuts it into numbers and words, finds
 * where the time starts, then reads the time and the date before it. No state is kept between
 * calls.
 */
#include "sqlgen/jet_tokens.h"

#include <array>
#include <cctype>
#include <optional>
#include <utility>

namespace kelvara::sqlgen {

bool sameJetWord(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The equal sizes checked above let one index serve both views. The casts matter because
    // std::tolower is undefined for negative values other than EOF, which bytes from 0x80 up would
    // be where char is signed.
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

namespace {

// Bytes from 0x80 up count as letters, so the bytes of a multi-byte UTF-8 character stay together
// in one word.
bool isNameStart(unsigned char c)
{
    return std::isalpha(c) || c == '_' || c >= 0x80;
}

bool isNameChar(unsigned char c)
{
    return std::isalnum(c) || c == '_' || c >= 0x80;
}

} // namespace

std::string textPosition(std::size_t offset)
{
    return " at " + std::to_string(offset + 1);
}

JetTokens tokenizeJet(std::string_view text)
{
    JetTokens out;
    // Must run before n is taken, so that the End token's offset is the trimmed length too.
    while (!text.empty() && text.back() == '\0')
        text.remove_suffix(1);
    std::size_t i = 0;
    const std::size_t n = text.size();
    // Drops the tokens gathered so far, so a caller gets either a list closed by End or an error
    // with no tokens, not a partial list.
    auto fail = [&](std::string why) {
        out.tokens.clear();
        out.error = std::move(why);
        return out;
    };
    while (i < n) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v') {
            ++i;
            continue;
        }
        JetToken token;
        token.offset = i;
        if (c == '\0')
            return fail("a NUL character" + textPosition(i));
        // The opening quote decides which quote closes the string; the other kind is ordinary text
        // inside it.
        if (c == '"' || c == '\'') {
            token.kind = JetTokenKind::String;
            std::size_t j = i + 1;
            bool closed = false;
            while (j < n) {
                if (text[j] == '\0')
                    return fail("a NUL character" + textPosition(j));
                if (text[j] == static_cast<char>(c)) {
                    // A doubled quote has to be tested before the closing one: 'it''s' yields
                    // it's, where otherwise the string would end after it.
                    if (j + 1 < n && text[j + 1] == static_cast<char>(c)) {
                        token.text += static_cast<char>(c);
                        j += 2;
                        continue;
                    }
                    closed = true;
                    ++j;
                    break;
                }
                token.text += text[j++];
            }
            if (!closed)
                return fail("a string without its closing quote" + textPosition(i));
            i = j;
        } else if (c == '[' || c == '`') {
            // There is no escape in a quoted name: the first closing character ends it. A NUL
            // inside is reported at the position of the opening character, not at its own.
            token.kind = JetTokenKind::QuotedName;
            const char close = c == '[' ? ']' : '`';
            const std::size_t end = text.find(close, i + 1);
            if (end == std::string_view::npos)
                return fail(std::string("a name without its closing ") + close + textPosition(i));
            token.text = std::string(text.substr(i + 1, end - i - 1));
            if (token.text.find('\0') != std::string::npos)
                return fail("a NUL character" + textPosition(i));
            i = end + 1;
        } else if (c == '#') {
            token.kind = JetTokenKind::Date;
            const std::size_t end = text.find('#', i + 1);
            if (end == std::string_view::npos)
                return fail("a date without its closing #" + textPosition(i));
            token.text = std::string(text.substr(i + 1, end - i - 1));
            // A dot starts a number only if a digit follows and the token before can't be a
            // qualifier. In =.5 the result is the number .5, while in t.5 the dot becomes a symbol
            // of its own.
            i = end + 1;
        } else if (std::isdigit(c) || (c == '.' && i + 1 < n && std::isdigit(static_cast<unsigned char>(text[i + 1])) &&
                                       (out.tokens.empty() || (out.tokens.back().kind != JetTokenKind::Word &&
                                                               out.tokens.back().kind != JetTokenKind::QuotedName &&
                                                               out.tokens.back().text != ")")))) {
            std::size_t j = i;
            while (j < n && std::isdigit(static_cast<unsigned char>(text[j])))
                ++j;
            if (j < n && text[j] == '.') {
                ++j;
                while (j < n && std::isdigit(static_cast<unsigned char>(text[j])))
                    ++j;
            }
            // The exponent is taken only when a digit follows the optional sign, so 1E-3 is one
            // number. In 1.5E the index stays at the E: the number is 1.5 and E starts the next
            // token.
            if (j < n && (text[j] == 'e' || text[j] == 'E')) {
                std::size_t k = j + 1;
                if (k < n && (text[k] == '+' || text[k] == '-'))
                    ++k;
                if (k < n && std::isdigit(static_cast<unsigned char>(text[k]))) {
                    while (k < n && std::isdigit(static_cast<unsigned char>(text[k])))
                        ++k;
                    j = k;
                }
            }
            // A run with a decimal point stays a number even if letters follow, since a bare name
            // can't hold a dot.
            if (j < n && isNameChar(static_cast<unsigned char>(text[j])) && text.substr(i, j - i).find('.') == std::string_view::npos) {
                // A name that starts with digits (2ndQuarter).
                while (j < n && isNameChar(static_cast<unsigned char>(text[j])))
                    ++j;
                token.kind = JetTokenKind::Word;
            } else {
                token.kind = JetTokenKind::Number;
            }
            token.text = std::string(text.substr(i, j - i));
            i = j;
        } else if (isNameStart(c)) {
            std::size_t j = i;
            while (j < n && isNameChar(static_cast<unsigned char>(text[j])))
                ++j;
            token.kind = JetTokenKind::Word;
            token.text = std::string(text.substr(i, j - i));
            i = j;
        } else {
            token.kind = JetTokenKind::Symbol;
            // Two-character operators are tried first, or <= would come out as < and =. At the
            // last character substr just returns a shorter view, which matches none of them.
            const std::string_view two = text.substr(i, 2);
            if (two == "<>" || two == "<=" || two == ">=") {
                token.text = std::string(two);
                i += 2;
            } else if (std::string_view("=<>+-*/\\^&(),.!;").find(static_cast<char>(c)) != std::string_view::npos) {
                token.text = std::string(1, static_cast<char>(c));
                ++i;
            } else {
                return fail("an unexpected character \"" + std::string(1, static_cast<char>(c)) + "\"" + textPosition(i));
            }
        }
        out.tokens.push_back(std::move(token));
    }
    // The kind is already End by JetToken's default. The offset n lets a message point just past
    // the last character.
    JetToken end;
    end.offset = n;
    out.tokens.push_back(std::move(end));
    return out;
}

namespace {

// ---- Date literals -------------------------------------------------------

constexpr std::array<std::string_view, 12> kMonthNames = {"january", "february", "march",     "april",   "may",      "june",
                                                          "july",    "august",   "september", "october", "november", "december"};

// Accepts a month's first three letters or its full name, in any case: Jan and JANUARY give 1, but
// Janu or Sept gives 0. The 0 is no error by itself; parseJetDate's range check turns it down
// later.
int monthOfName(std::string_view word)
{
    if (word.size() < 3)
        return 0;
    for (std::size_t m = 0; m < kMonthNames.size(); ++m) {
        const std::string_view full = kMonthNames[m];
        if (word.size() <= full.size() && sameJetWord(word, full.substr(0, word.size())) && (word.size() == 3 || word.size() == full.size()))
            return static_cast<int>(m) + 1;
    }
    return 0;
}

bool isLeapYear(int y)
{
    // Century years count only when divisible by 400: 2000 is a leap year, 1900 is not.
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// m must already be 1 to 12, because it indexes the table.
int daysInMonth(int y, int m)
{
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

// Pieces of a date text: numbers, month names and the separators between.
struct DatePiece {
    bool number = false;
    int value = 0;
    // Digits as written, leading zeros included. The count, not the value, tells a four-digit year
    // from a month or day and a short year from a full one.
    int digits = 0;
    std::string word;
};

} // namespace

std::optional<JetDateTime> parseJetDate(std::string_view text)
{
    // Split into the date part and the time part: the time starts at the
    // first number followed by ':' (or at AM/PM).
    std::vector<DatePiece> pieces;
    // Kept the same length as pieces, so separators[k] always stands just before pieces[k]; 0
    // means nothing stood between.
    std::vector<char> separators; // separator before each piece
    char pendingSeparator = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (std::isdigit(c)) {
            DatePiece p;
            p.number = true;
            while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
                // A sixth digit refuses the text, which also keeps value at 99999 or less, so it
                // can't overflow an int.
                if (p.digits >= 5)
                    return std::nullopt;
                p.value = p.value * 10 + (text[i] - '0');
                ++p.digits;
                ++i;
            }
            separators.push_back(pendingSeparator);
            pendingSeparator = 0;
            pieces.push_back(p);
        } else if (std::isalpha(c)) {
            DatePiece p;
            while (i < text.size() && std::isalpha(static_cast<unsigned char>(text[i])))
                p.word += text[i++];
            separators.push_back(pendingSeparator);
            pendingSeparator = 0;
            pieces.push_back(p);
        } else if (c == ' ') {
            // A space never replaces a separator already seen, while a real separator may replace
            // a space. So 1 / 31 reads like 1/31, and 1//31 is refused below.
            if (!pendingSeparator)
                pendingSeparator = ' ';
            ++i;
        } else if (c == '/' || c == '-' || c == '.' || c == ':' || c == ',') {
            if (pendingSeparator && pendingSeparator != ' ')
                return std::nullopt;
            pendingSeparator = static_cast<char>(c);
            ++i;
        } else {
            return std::nullopt;
        }
    }
    if (pieces.empty())
        return std::nullopt;
    // The time: the first number followed by ':' ... or a number followed by AM/PM.
    std::size_t timeStart = pieces.size();
    // The pieces before timeStart are the date. For 1/31/1995 10:30 the colon stands before piece
    // 4, so the time starts at piece 3; for 10 PM it starts at piece 0. With no time, timeStart
    // stays at pieces.size() and the whole text is the date.
    for (std::size_t k = 0; k < pieces.size(); ++k) {
        if (pieces[k].number && k + 1 < pieces.size() && separators[k + 1] == ':') {
            timeStart = k;
            break;
        }
        if (pieces[k].number && k + 1 < pieces.size() && !pieces[k + 1].number &&
            (sameJetWord(pieces[k + 1].word, "am") || sameJetWord(pieces[k + 1].word, "pm"))) {
            timeStart = k;
            break;
        }
    }
    JetDateTime dt;
    // Time part.
    if (timeStart < pieces.size()) {
        dt.hasTime = true;
        int values[3] = {0, 0, 0};
        int count = 0;
        std::size_t k = timeStart;
        // Takes up to three numbers joined by colons; those not given stay 0, so 10:30 is
        // 10:30:00.
        for (; k < pieces.size() && pieces[k].number && count < 3; ++k) {
            if (count > 0 && separators[k] != ':')
                break;
            values[count++] = pieces[k].value;
        }
        bool pm = false, am = false;
        if (k < pieces.size() && !pieces[k].number) {
            if (sameJetWord(pieces[k].word, "pm"))
                pm = true;
            else if (sameJetWord(pieces[k].word, "am"))
                am = true;
            else
                return std::nullopt;
            ++k;
        }
        // The time has to come last: 10:30 1/31/1995 stops at the space before the date and is
        // refused here, as is a fraction of a second.
        if (k != pieces.size())
            return std::nullopt;
        if (am || pm) {
            if (values[0] < 1 || values[0] > 12)
                return std::nullopt;
            // On the 12-hour clock 12 stands for 0: 12 AM gives 0, 12 PM gives 12 and 10 PM gives
            // 22.
            values[0] = values[0] % 12 + (pm ? 12 : 0);
        }
        // Values are built from digits alone and can't be negative, so upper bounds are enough.
        if (values[0] > 23 || values[1] > 59 || values[2] > 59)
            return std::nullopt;
        dt.hour = values[0];
        dt.minute = values[1];
        dt.second = values[2];
    }
    // Date part.
    const std::size_t dateCount = timeStart;
    if (dateCount == 0)
        return dt; // time only: day zero
    // Must come before pieces[1] is taken as part of the date: a lone number has no second date
    // piece.
    if (dateCount != 3 && dateCount != 2)
        return std::nullopt;
    int y = 0, m = 0, d = 0;
    int yearDigits = 0;
    const DatePiece& a = pieces[0];
    const DatePiece& b = pieces[1];
    if (dateCount == 3) {
        const DatePiece& c = pieces[2];
        // Tested before m/d/y, since both forms are three numbers and only the four digits in
        // front tell them apart. The separators play no part, so 1995/01/31 reads like 1995-01-31.
        if (a.number && a.digits == 4 && b.number && c.number) {
            y = a.value, m = b.value, d = c.value, yearDigits = 4; // yyyy-mm-dd
        } else if (a.number && b.number && c.number) {
            m = a.value, d = b.value, y = c.value, yearDigits = c.digits; // m/d/y
            // Swaps only if the result has a valid month; 13/13/2000 stays as it is and fails the
            // range check.
            if (m > 12 && d <= 12)
                std::swap(m, d); // Jet reads 13/1/2000 as the 13th of January
        } else if (a.number && !b.number && c.number) {
            d = a.value, m = monthOfName(b.word), y = c.value, yearDigits = c.digits; // 1-Jan-95
        } else if (!a.number && b.number && c.number) {
            m = monthOfName(a.word), d = b.value, y = c.value, yearDigits = c.digits; // January 1, 1995
        } else {
            return std::nullopt;
        }
    } else {
        // m/d of the current year can't be fixed at translation time.
        return std::nullopt;
    }
    if (yearDigits == 0 || yearDigits == 3 || yearDigits > 4)
        return std::nullopt;
    // Years written with one or two digits fall between 1930 and 2029: 29 becomes 2029, 30 becomes
    // 1930 and 95 becomes 1995.
    if (yearDigits <= 2)
        y += y < 30 ? 2000 : 1900;
    // The order matters: the month's range is tested before daysInMonth uses it as an index. A
    // year written 0099 fails the lower bound, and 2/29/1900 fails on the day.
    if (y < 100 || y > 9999 || m < 1 || m > 12 || d < 1 || d > daysInMonth(y, m))
        return std::nullopt;
    dt.year = y;
    dt.month = m;
    dt.day = d;
    return dt;
}

} // namespace kelvara::sqlgen
