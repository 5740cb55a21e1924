// What a name in an expression is: the field a rule is on, a column of the
// table a rule or calculated field reads, or a column of a query's sources
// (by its source, or whichever source has it); anything else is a parameter,
// which is refused.
#include "sqlgen/jet_writer.h"

#include "schema/snapshot.h"

#include <algorithm>
#include <string>

namespace kelvara::sqlgen::jet {

// Fractional, currency and decimal types give false. calculationColumn uses this to tell which
// fields may hold fractions and which inlined numbers it accepts.
bool isWholeNumberType(int daoType)
{
    return daoType == schema::dbByte || daoType == schema::dbInteger || daoType == schema::dbLong || daoType == schema::dbBigInt;
}

namespace {

// Spells a name for a refusal message, as [Orders].[Total], or with ! when the expression used it;
// the SQL itself gets its names from quote().
std::string describeName(const JetExpr& e)
{
    std::string out;
    for (std::size_t i = 0; i < e.names.size(); ++i) {
        if (i)
            out += e.bang ? "!" : ".";
        out += "[" + e.names[i] + "]";
    }
    return out;
}

// The pointer leads into s.columns and holds only while that list is unchanged. Callers write the
// found column's name, not the one asked for, since sameObjectName decides the match and the
// spellings may differ.
const JetColumn* findColumn(const ScopeSource& s, std::string_view name)
{
    for (const JetColumn& c : s.columns)
        if (schema::sameObjectName(c.name, name))
            return &c;
    return nullptr;
}

} // namespace

// Needs tableColumns to be set and looks at the first name part only; name() checks both before it
// calls this.
Written Writer::tableColumn(const JetExpr& e)
{
    for (const JetColumn& c : *tableColumns)
        if (schema::sameObjectName(c.name, e.names[0])) {
            // When the caller wants the list, each column enters it once, in the table's spelling
            // and in the order of first reading.
            if (readColumns && std::find(readColumns->begin(), readColumns->end(), c.name) == readColumns->end())
                readColumns->push_back(c.name);
            return {quote(c.name), c.type, kAtom, false, true};
        }
    refuse("it reads " + describeName(e) + ", which is no column of the table that is written");
}

// A field a calculated field reads: a stored one by its name, a calculated
// one by its own expression, in parentheses.
Written Writer::calculationColumn(const JetExpr& e)
{
    if (e.names.size() != 1)
        refuse("it reads " + describeName(e));
    const auto found = std::find_if(calculationColumns.begin(), calculationColumns.end(),
                                    [&](const JetTableColumn& c) { return schema::sameObjectName(c.name, e.names[0]); });
    if (found == calculationColumns.end())
        refuse("it reads " + describeName(e) + ", which is no field of the table");
    if (!found->notComputedFrom.empty())
        refuse("it reads " + describeName(e) + ", " + found->notComputedFrom);
    const JetValueType type = jetValueTypeOfDaoType(found->daoType);
    // Set before stored and calculated fields part ways, and never reset here, so one such field
    // anywhere in the chain of inlined expressions is enough.
    if (type == JetValueType::Date || (type == JetValueType::Number && !isWholeNumberType(found->daoType)))
        readsFractions = true;
    // No expression means a stored field, which can be read by its quoted name.
    if (found->expression.empty())
        return {quote(found->name), type, kAtom, false, true};
    // The count goes up before the inner expression is written and down after it, so it measures
    // nesting, not the number of fields read. If [a] reads [b] and [b] reads [a] it only rises,
    // and the seventeenth level is refused; without that the recursion would not end.
    if (++inlinedDepth > 16)
        refuse("calculated fields that read each other in a circle");
    const JetExpressionParse parsed = parseJetExpression(found->expression);
    if (!parsed.error.empty() || !parsed.expr)
        refuse("it reads " + describeName(e) + ", whose expression is not understood");
    // write() comes back to calculationColumn for each name inside, so a field may read a
    // calculated field that reads another. No scope is needed, as names are looked up in
    // calculationColumns.
    Written inner = write(*parsed.expr, nullptr);
    --inlinedDepth;
    // Jet converts the read field's value into its type first.
    const bool sameValue = type == JetValueType::Boolean ? inner.type == JetValueType::Boolean
                           : type == JetValueType::Text  ? inner.type == JetValueType::Text
                                                         : isWholeNumberType(found->daoType) && inner.type == JetValueType::Number;
    if (!sameValue)
        refuse("it reads the calculated " + describeName(e) + ", whose value Jet converts into its type its own way");
    // The parentheses let the caller treat the expression as an atom: [a]+[b] read inside a
    // product stays a sum of its own. literal is cleared because the result now stands for a
    // field.
    inner.sql = "(" + inner.sql + ")";
    inner.precedence = kAtom;
    inner.literal = false;
    return inner;
}

// The context decides first: a default may read nothing, and calculations and rules have lookups
// of their own. Only a query reaches the loop, which goes from the innermost scope outwards, so a
// subquery's own sources hide those around it.
Written Writer::name(const JetExpr& e, const Scope* scope)
{
    if (context_ == Context::Default)
        refuse("a default that reads " + describeName(e));
    if (context_ == Context::Calculation)
        return calculationColumn(e);
    if (context_ == Context::Check) {
        if (e.names.size() != 1)
            refuse("a rule that reads " + describeName(e));
        // The rule's own field comes before the table's columns, so it gets fieldType and isn't
        // entered in readColumns.
        if (!fieldName.empty() && schema::sameObjectName(e.names[0], fieldName))
            return {quote(fieldName), fieldType, kAtom, false, true};
        if (tableColumns)
            return tableColumn(e);
        // With no column list to check against, the name is kept as written and its type stays
        // unknown.
        return {quote(e.names[0]), JetValueType::Unknown, kAtom, false, true};
    }
    if (e.names.size() > 2)
        refuse("it takes the parameter " + describeName(e));
    const std::string& column = e.names.back();
    for (const Scope* s = scope; s; s = s->parent) {
        if (e.names.size() == 2) {
            for (std::size_t i = 0; i < s->sources.size(); ++i) {
                const ScopeSource& src = s->sources[i];
                // The first source of that name settles it: if its columns are known and lack this
                // one, the name is refused and no outer scope is tried.
                if (!schema::sameObjectName(src.refName, e.names[0]))
                    continue;
                JetValueType type = JetValueType::Unknown;
                std::string spelled = column;
                if (src.columnsKnown) {
                    const JetColumn* c = findColumn(src, column);
                    if (!c)
                        refuse("it takes the parameter " + describeName(e));
                    spelled = c->name;
                    type = c->type;
                }
                // Only a name read directly in its own scope marks the source; a subquery reaching
                // outwards doesn't. select() uses the marks for DISTINCTROW.
                if (s == scope && s->covered)
                    (*s->covered)[i] = true;
                return {quote(src.refName) + "." + quote(spelled), type, kAtom, false, true};
            }
            continue;
        }
        // One part: the column of whichever source has it.
        int found = -1;
        bool unknownSource = false;
        for (std::size_t i = 0; i < s->sources.size(); ++i) {
            if (!s->sources[i].columnsKnown) {
                unknownSource = true;
                continue;
            }
            if (findColumn(s->sources[i], column)) {
                // Either column could be meant, so the name is refused instead of taking the
                // first.
                if (found >= 0)
                    refuse("the column [" + column + "] is in two sources");
                found = static_cast<int>(i);
            }
        }
        if (found >= 0) {
            const JetColumn* c = findColumn(s->sources[static_cast<std::size_t>(found)], column);
            if (s == scope && s->covered)
                (*s->covered)[static_cast<std::size_t>(found)] = true;
            return {quote(c->name), c->type, kAtom, false, true};
        }
        // A source with unknown columns may hold the name, so it is written unqualified and the
        // search stops here; a known column found above takes precedence.
        if (unknownSource)
            return {quote(column), JetValueType::Unknown, kAtom, false, true};
        // Output names come last, after the sources, and only in the scope that set them: this is
        // how ORDER BY reads an alias.
        if (s == scope && s->outputNames)
            for (std::size_t i = 0; i < s->outputNames->size(); ++i) {
                const JetColumn& c = (*s->outputNames)[i];
                if (!schema::sameObjectName(c.name, column))
                    continue;
                // With outputSql set, the column's expression is written in place of its name,
                // because the ORDER BY inside RANK() can't see the aliases of its own SELECT.
                if (s->outputSql)
                    return {"(" + (*s->outputSql)[i] + ")", c.type, kAtom, false, true};
                return {quote(c.name), c.type, kAtom, false, true};
            }
    }
    refuse("it takes the parameter " + describeName(e));
}

} // namespace kelvara::sqlgen::jet
