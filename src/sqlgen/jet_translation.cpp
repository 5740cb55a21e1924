// The translator's entry points: each parses its text, runs the writer
// (jet_writer.h) in its context, and turns a refusal into the result's
// reason.
#include "sqlgen/jet_translation.h"

#include "sqlgen/jet_writer.h"
#include "schema/snapshot.h"

#include <algorithm>
#include <exception>
#include <string>

namespace kelvara::sqlgen {

// Folds many DAO types into few, so Currency, Double and Long are all Number here. Callers that
// need the finer type test the DAO type itself, as translateDefault does for a GUID field, which
// comes out as Unknown.
JetValueType jetValueTypeOfDaoType(int daoType)
{
    using namespace schema;
    switch (daoType) {
    case dbBoolean:
        return JetValueType::Boolean;
    case dbByte: case dbInteger: case dbLong: case dbCurrency: case dbSingle: case dbDouble:
    case dbBigInt: case dbNumeric: case dbDecimal: case dbFloat:
        return JetValueType::Number;
    case dbDate: case dbTime: case dbTimeStamp:
        return JetValueType::Date;
    case dbText: case dbMemo: case dbChar:
        return JetValueType::Text;
    case dbBinary: case dbLongBinary: case dbVarBinary:
        return JetValueType::Binary;
    default:
        return JetValueType::Unknown;
    }
}

namespace {

using namespace jet;

std::string internalFailure(const std::exception& e)
{
    return std::string("the translation failed (") + e.what() + ")";
}

// Runs one translation: `body` fills in the result or throws a Refusal. A
// refusal, or a failure nobody expected, leaves nothing but the reason.
template <typename Translation, typename Body>
Translation translated(Body&& body)
{
    Translation out;
    try {
        // The body writes straight into out, so it may have filled part of it when it throws. That
        // is why both handlers start again from an empty Translation before they set the reason.
        body(out);
    } catch (const Refusal& r) {
        out = Translation{};
        out.refusal = r.why;
    } catch (const std::exception& e) {
        out = Translation{};
        out.refusal = internalFailure(e);
    }
    return out;
}

// A text the parser could not read is refused with the parser's reason.
void refuseUnparsed(const std::string& parseError)
{
    if (!parseError.empty())
        refuse(parseError);
}

// A validation rule's condition for CHECK: parsed, then written by a writer
// that `prepare` tells where the rule's names come from.
template <typename Prepare>
std::string ruleCondition(std::string_view rule, const JetSqlTarget& target, Prepare&& prepare)
{
    const JetExpressionParse parsed = parseJetValidationRule(rule);
    refuseUnparsed(parsed.error);
    // No tree and no error means a blank text. A rule is refused for it, whereas translateDefault
    // takes it to mean no default.
    if (!parsed.expr)
        refuse("an empty rule");
    Writer writer(target, Context::Check);
    // Must run before write, which resolves the rule's names with what prepare sets on the writer.
    prepare(writer);
    const Written w = writer.write(*parsed.expr, nullptr);
    // CHECK takes a condition, so a rule that yields a number or a text is refused and not
    // converted.
    if (w.type != JetValueType::Boolean)
        refuse("a rule that isn't a condition");
    return w.sql;
}

} // namespace

// ---- Entry points ------------------------------------------------------------

JetTranslation translateDefault(std::string_view text, int daoType, const JetSqlTarget& target)
{
    return translated<JetTranslation>([&](JetTranslation& out) {
        const JetExpressionParse parsed = parseJetExpression(text);
        refuseUnparsed(parsed.error);
        if (!parsed.expr)
            return; // blank: no default
        const JetValueType fieldType = jetValueTypeOfDaoType(daoType);
        const JetExpr& e = *parsed.expr;
        // Defaults converted the way Jet converts them into the field's type.
        if (e.kind == JetExprKind::Null)
            return;
        // Stands after the Null test, so a Null default on a binary or GUID field means no default
        // and isn't refused.
        if (fieldType == JetValueType::Binary)
            refuse("a default on a binary field");
        if (daoType == schema::dbGUID) {
            if (e.kind == JetExprKind::Call && sameJetWord(e.text, "GenGUID") && e.args.empty()) {
                // The call is looked up in the target's function table without a Writer. It has no
                // arguments, so the first pattern is used as it stands, with nothing to fill in.
                for (const JetFunctionWriter& f : target.functions)
                    if (sameJetWord(f.jetName, "GenGUID")) {
                        out.sql = std::string(f.patterns[0]);
                        return;
                    }
                refuse("GenGUID() has no translation for " + std::string(target.name()));
            }
            refuse("a default on a GUID field other than GenGUID()");
        }
        Writer writer(target, Context::Default);
        Written w = writer.write(e, nullptr);
        // Allows one sign at most, as in 5, -5 or +5; a sum of numbers is not a literal here.
        auto isNumberLiteral = [](const JetExpr& x) {
            return x.kind == JetExprKind::Number ||
                   (x.kind == JetExprKind::Unary && (x.text == "-" || x.text == "+") && x.args[0]->kind == JetExprKind::Number);
        };
        switch (fieldType) {
        case JetValueType::Boolean:
            if (w.type == JetValueType::Number && w.literal) {
                // A literal made only of signs, zeros and points is false, and any other number is
                // true: 0 and 0.0 give the false literal, -1 and 0.5 the true one.
                const bool zero = w.sql.find_first_not_of("-+0.") == std::string::npos;
                w = {std::string(zero ? target.falseLiteral() : target.trueLiteral()), JetValueType::Boolean, kAtom, true, false};
            }
            if (w.type != JetValueType::Boolean)
                refuse("a Yes/No field's default that isn't Yes or No");
            break;
        case JetValueType::Number:
            if (w.type == JetValueType::Boolean && w.literal) {
                // Jet stores Yes as -1, not 1.
                w.sql = e.boolValue ? "-1" : "0";
                w.type = JetValueType::Number;
            } else if (e.kind == JetExprKind::String) {
                // A quoted number such as "5" is parsed a second time from the string's value and
                // written as a number. Text that doesn't parse to a plain literal gets the same
                // refusal as any other non-number.
                const JetExpressionParse inner = parseJetExpression(e.text);
                if (!inner.expr || !isNumberLiteral(*inner.expr))
                    refuse("a number field's default that isn't a number");
                w = writer.write(*inner.expr, nullptr);
            }
            if (w.type != JetValueType::Number)
                refuse("a number field's default that isn't a number");
            break;
        case JetValueType::Text:
            if (isNumberLiteral(e) && w.literal) {
                // Jet stores the number's text.
                if (w.sql.find_first_not_of("-0123456789") != std::string::npos)
                    refuse("a text field's default that is a fraction");
                // The sign is set aside so that the leading zeros behind it can be stripped.
                std::string digits = w.sql;
                const bool negative = !digits.empty() && digits[0] == '-';
                if (negative)
                    digits.erase(0, 1);
                // For all zeros the search returns npos, and the minimum with size() - 1 keeps the
                // last digit: 007 becomes 7 and 000 becomes 0.
                digits.erase(0, std::min(digits.find_first_not_of('0'), digits.size() - 1));
                // The minus sign returns only for a nonzero value, so -007 gives '-7' but -0 gives
                // '0'.
                w = {quoteSqlString((negative && digits != "0" ? "-" : "") + digits, target.backslashEscapes()), JetValueType::Text,
                     kAtom, true, false};
            }
            if (w.type != JetValueType::Text)
                refuse("a text field's default that isn't text");
            break;
        case JetValueType::Date:
            if (w.type != JetValueType::Date)
                refuse("a date field's default that isn't a date");
            break;
        // A type with no known conversion keeps what the writer made, without a type check.
        default:
            break;
        }
        // Literals and expressions follow separate target settings, and a literal is wrapped only
        // if it is text on a memo field.
        const bool parenthesize = w.literal ? (target.parenthesizeLongTextDefaults && daoType == schema::dbMemo && w.type == JetValueType::Text)
                                            : target.parenthesizeExpressionDefaults;
        // Outer parentheses alone prove nothing, since (a) + (b) also starts and ends with them.
        // The kAtom precedence shows that the SQL is a single unit, which then needs no second
        // pair.
        const bool enclosed = w.sql.front() == '(' && w.sql.back() == ')' && w.precedence == kAtom;
        out.sql = parenthesize && !enclosed ? "(" + w.sql + ")" : w.sql;
    });
}

JetTranslation translateValidationRule(std::string_view rule, std::string_view fieldName, int daoType, const JetSqlTarget& target,
                                       const JetNameSpelling* spelling)
{
    return translated<JetTranslation>([&](JetTranslation& out) {
        // A field's rule gives the writer one field and its value type, where a table's rule gives
        // it a list of columns.
        out.sql = ruleCondition(rule, target, [&](Writer& writer) {
            writer.spelling = spelling;
            writer.fieldName = std::string(fieldName);
            writer.fieldType = jetValueTypeOfDaoType(daoType);
        });
    });
}

JetTranslation translateTableValidationRule(std::string_view rule, const std::vector<JetColumn>& columns,
                                            const JetSqlTarget& target, std::vector<std::string>* read,
                                            const JetNameSpelling* spelling)
{
    JetTranslation translation = translated<JetTranslation>([&](JetTranslation& out) {
        out.sql = ruleCondition(rule, target, [&](Writer& writer) {
            writer.tableColumns = &columns;
            writer.readColumns = read;
            writer.spelling = spelling;
        });
    });
    // The writer fills read through a pointer, outside the Translation that translated() resets.
    // After a refusal the names gathered up to then have to be cleared here.
    if (!translation.ok() && read)
        read->clear();
    return translation;
}

JetTranslation translateCalculation(std::string_view expression, int resultDaoType, std::span<const JetTableColumn> columns,
                                    const JetSqlTarget& target, const JetNameSpelling* spelling)
{
    return translated<JetTranslation>([&](JetTranslation& out) {
        const JetExpressionParse parsed = parseJetExpression(expression);
        refuseUnparsed(parsed.error);
        if (!parsed.expr)
            refuse("an empty expression");
        Writer writer(target, Context::Calculation);
        writer.calculationColumns = columns;
        writer.spelling = spelling;
        const Written w = writer.write(*parsed.expr, nullptr);
        const JetValueType resultType = jetValueTypeOfDaoType(resultDaoType);
        // Text and Yes/No results need an expression of the very same type; nothing is cast.
        if (resultType == JetValueType::Text || resultType == JetValueType::Boolean) {
            if (w.type != resultType)
                refuse(std::string(resultType == JetValueType::Text ? "text" : "a Yes/No value") +
                       " made from another type, which Jet converts its own way");
        } else if (isWholeNumberType(resultDaoType)) {
            // The writer records readsFractions as it writes, so this test has to follow write.
            // Rounding halves to even turns 2.5 into 2 and 3.5 into 4, which many engines' own
            // rounding doesn't.
            if (w.type != JetValueType::Number || writer.readsFractions)
                refuse("a whole number computed from fractions or dates, which Jet rounds with halves to even");
        } else {
            // Currency, Single, Double, Decimal, dates: only a copy of a
            // stored field of the same type keeps every digit as Jet does.
            const auto copied = parsed.expr->kind == JetExprKind::Name && parsed.expr->names.size() == 1
                                    ? std::find_if(columns.begin(), columns.end(),
                                                   [&](const JetTableColumn& c) {
                                                       return schema::sameObjectName(c.name, parsed.expr->names[0]);
                                                   })
                                    : columns.end();
            // The copied column must be stored, not computed itself, and match the DAO type
            // exactly. A Currency field copied into a Currency result passes, but one copied into
            // Double, or multiplied by 1, is refused.
            if (copied == columns.end() || copied->daoType != resultDaoType || !copied->expression.empty())
                refuse("a computed " + std::string(resultType == JetValueType::Date ? "date" : "fraction") +
                       ", which Jet rounds into the field's type its own way");
        }
        out.sql = w.sql;
    });
}

JetQueryTranslation translateQuery(std::string_view jetSql, const JetSqlTarget& target, const JetNameResolver& resolver,
                                   const JetNameSpelling* spelling)
{
    return translated<JetQueryTranslation>([&](JetQueryTranslation& out) {
        const JetQueryParse parsed = parseJetQuery(jetSql);
        // Has to come first, because parsed.query is dereferenced below without a test of its own.
        refuseUnparsed(parsed.error);
        Writer writer(target, Context::Query);
        writer.resolver = &resolver;
        writer.spelling = spelling;
        out.sql = writer.query(*parsed.query, nullptr, &out.columns, &out.columnsKnown);
        // Taken after query() has run, since the writer collects the sources while it writes. If
        // query() throws, translated() also drops the columns already filled in.
        out.sources = std::move(writer.sources);
    });
}

} // namespace kelvara::sqlgen
