// Jet's text functions: Len, Left, Right, Mid, InStr, Nz (the others are
// patterns of the function tables).
#include "sqlgen/jet_functions.h"

#include <string>

namespace kelvara::sqlgen {
namespace {

// Arguments already typed Text, or targets without castToTextForStringFunctions, pass through as
// written. An Unknown type is not Text, so it gets the cast too.
std::string textArgument(const JetFunctionCall& call, std::size_t i)
{
    if (call.target.castToTextForStringFunctions && call.types[i] != JetValueType::Text)
        return "CAST(" + call.sql[i] + " AS " + std::string(call.target.textCast) + ")";
    return call.sql[i];
}

// The tree node decides and the written SQL is returned. Only a number literal made of digits
// alone escapes the cast: 3 stays 3, while 2.5, 1E3 or a column becomes CAST(... AS integer) on
// targets that ask for it.
std::string integerArgument(const JetFunctionCall& call, std::size_t i)
{
    const JetExpr& e = *call.args[i];
    const bool wholeLiteral = e.kind == JetExprKind::Number && e.text.find_first_not_of("0123456789") == std::string::npos;
    if (call.target.castIntegerArguments && !wholeLiteral)
        return "CAST(" + call.sql[i] + " AS integer)";
    return call.sql[i];
}

} // namespace

std::string writeLength(const JetFunctionCall& call, std::string&)
{
    return "LENGTH(" + textArgument(call, 0) + ")";
}

std::string writeLeft(const JetFunctionCall& call, std::string&)
{
    return fill(call.target.leftPattern, {textArgument(call, 0), integerArgument(call, 1)});
}

std::string writeRight(const JetFunctionCall& call, std::string&)
{
    return fill(call.target.rightPattern, {textArgument(call, 0), integerArgument(call, 1)});
}

std::string writeMid(const JetFunctionCall& call, std::string&)
{
    std::string out = "SUBSTR(" + textArgument(call, 0) + ", " + integerArgument(call, 1);
    // The length is optional; without it SUBSTR runs to the end of the text.
    if (call.args.size() > 2)
        out += ", " + integerArgument(call, 2);
    return out + ")";
}

std::string writeInStr(const JetFunctionCall& call, std::string& refusal)
{
    // Any count but two is refused through the out parameter, and the empty string returned with
    // it is no SQL.
    if (call.args.size() != 2) {
        refusal = "InStr() with a start position or a comparison mode";
        return {};
    }
    // Jet compares text without regard to case here.
    return fill(call.target.inStrPattern, {textArgument(call, 0), textArgument(call, 1)});
}

std::string writeNz(const JetFunctionCall& call, std::string&)
{
    if (call.args.size() == 2)
        return "COALESCE(" + call.sql[0] + ", " + call.sql[1] + ")";
    // Nz(x) in a query gives "" for Null, so a text.
    if (call.types[0] == JetValueType::Text)
        return "COALESCE(" + call.sql[0] + ", '')";
    // The cast gives both branches of COALESCE a text type; a number beside '' would mix types,
    // which strict engines reject.
    return "COALESCE(CAST(" + call.sql[0] + " AS " + std::string(call.target.textCast) + "), '')";
}

} // namespace kelvara::sqlgen
