// Jet's number functions that round as Jet does (Round, CCur, and CLng,
// CInt in jet_functions.h), and the aggregates with no translation.
#include "sqlgen/jet_functions.h"

#include <algorithm>
#include <string>

namespace kelvara::sqlgen {

// Jet rounds a half to the even neighbour (Round(2.5) = 2, CInt(3.5) = 4);
// the engines' ROUND takes it away from zero. The value is first what the
// target's roundingOperand makes it (numeric where ROUND of a double follows
// the C library).
std::string halfEven(const JetSqlTarget& target, const std::string& value)
{
    const std::string v = fill1(target.roundingOperand, value);
    const std::string whole = fill1(target.truncatePattern, v);
    return "CASE WHEN ABS(" + v + " - " + whole + ") = 0.5 THEN 2 * ROUND(" + v + " / 2) ELSE ROUND(" + v + ") END";
}

namespace {

// CCur rounds the double itself (its exact binary value, not its shortest
// decimal text) to four places, a half to the even neighbour: CCur(0.03125)
// is 0.0312, and the double nearest 123456789.00005 (a little below it) gives
// 123456789.0000.
// An engine's CAST rounds the text (PostgreSQL: 15 digits) or a half away
// from zero, so the rounding is done here in the engine's own double
// arithmetic, exactly: p = x * 10000 rounded, and its rounding error e
// (Dekker's product without a fused multiply-add: x split into a high half
// of 26 bits and the rest, each product with 10000 exact), so that
// x * 10000 = p + e. With g = FLOOR(p), the sign of (p - g - 0.5) + e says on
// which side of the half x * 10000 lies (a sum of doubles keeps the sign of
// the exact sum). An exact argument (numeric, DECIMAL, an integer) gives
// e = 0 and the same rounding.
std::string currencyOfDouble(const std::string& value, std::string_view ofTenThousandths)
{
    const std::string x = "(" + value + ")";
    const std::string p = "(" + x + " * 10000.0)";
    const std::string c = "(" + x + " * 134217729.0)";
    const std::string high = "(" + c + " - (" + c + " - " + x + "))";
    const std::string error = "((" + high + " * 10000.0 - " + p + ") + (" + x + " - " + high + ") * 10000.0)";
    const std::string g = "FLOOR(" + p + ")";
    const std::string side = "SIGN((" + p + " - " + g + " - 0.5) + " + error + ")";
    const std::string n = "(" + g + " + CASE " + side + " WHEN 1 THEN 1 WHEN -1 THEN 0 ELSE " + g + " - 2 * FLOOR(" +
                          g + " / 2.0) END)";
    return fill1(ofTenThousandths, n);
}

} // namespace

std::string writeCurrency(const JetFunctionCall& call, std::string&)
{
    return currencyOfDouble(call.sql[0], call.target.currencyOfTenThousandths);
}

std::string writeRound(const JetFunctionCall& call, std::string& refusal)
{
    if (call.args.size() == 1)
        return halfEven(call.target, call.sql[0]);
    const JetExpr& digits = *call.args[1];
    if (digits.kind != JetExprKind::Number || digits.text.find_first_not_of("0123456789") != std::string::npos ||
        digits.text.size() > 2) {
        refusal = "Round() with a number of decimals that isn't a whole literal";
        return {};
    }
    const int n = std::stoi(digits.text);
    if (n == 0)
        return halfEven(call.target, call.sql[0]);
    std::string scale(static_cast<std::size_t>(std::min(n, 30)) + 1, '0');
    scale[0] = '1';
    std::string scaled = "(";
    scaled.append(call.sql[0]).append(") * ").append(scale);
    std::string out = "(";
    out.append(halfEven(call.target, scaled)).append(") / ").append(scale);
    return out;
}

std::string refuseFirstLast(const JetFunctionCall& call, std::string& refusal)
{
    refusal = std::string(call.name) + "() has no sound translation (it depends on the order rows are read in)";
    return {};
}

} // namespace kelvara::sqlgen
