// The translator's writer of Jet expressions and queries as an engine's SQL,
// shared by its files: jet_emitter.cpp (expressions, function calls),
// jet_names.cpp (what a name is), jet_like.cpp (Like) and
// jet_query_emitter.cpp (SELECT); jet_translation.cpp runs it. Inside the
// translator only.
#pragma once

#include "sqlgen/jet_translation.h"

#include <algorithm>
#include <cctype>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen::jet {

// Why a translation stops: thrown by refuse(), caught by the entry points.
struct Refusal {
    std::string why;
};

[[noreturn]] void refuse(std::string why);

std::string lowerAscii(std::string_view s);
// 'YYYY-MM-DD HH:MM:SS'
std::string timestampText(const JetDateTime& d);
// Whether a DAO type holds whole numbers only.
bool isWholeNumberType(int daoType);

// What is being translated: a DEFAULT, a CHECK, a view's query, a
// calculated field's generation expression.
enum class Context { Default, Check, Query, Calculation };

// How tightly a written expression binds, for parentheses only where needed.
enum Precedence { kOr = 20, kAnd = 30, kNot = 40, kComparison = 50, kAdditive = 60, kMultiplicative = 70, kNegation = 80, kAtom = 100 };

struct Written {
    std::string sql;
    JetValueType type = JetValueType::Unknown;
    int precedence = kAtom;
    bool literal = false;   // a constant DEFAULT may take as it is
    bool maybeNull = true;
    bool aggregate = false;
};

struct ScopeSource {
    std::string refName;   // what qualifies its columns here (alias or name)
    std::string tableName; // as the resolver named it
    bool columnsKnown = false;
    std::vector<JetColumn> columns;
};

struct Scope {
    std::vector<ScopeSource> sources;
    const Scope* parent = nullptr;
    std::vector<bool>* covered = nullptr; // which sources the select list reads
    const std::vector<JetColumn>* outputNames = nullptr; // ORDER BY may name them
    const std::vector<std::string>* outputSql = nullptr;  // ... and then means these (RANK's ORDER BY)
};

class Writer {
public:
    Writer(const JetSqlTarget& target, Context context) : t_(target), context_(context) {}

    std::string fieldName;
    JetValueType fieldType = JetValueType::Unknown;
    // A table's rule: the columns it may name, and those it named.
    const std::vector<JetColumn>* tableColumns = nullptr;
    std::vector<std::string>* readColumns = nullptr;
    const JetNameResolver* resolver = nullptr;
    const JetNameSpelling* spelling = nullptr;
    std::vector<std::string> sources;
    // A calculated field's table, and what its expression has read so far.
    std::span<const JetTableColumn> calculationColumns;
    int inlinedDepth = 0;
    bool readsFractions = false; // a number that isn't whole, or a date

    // An expression as the target's SQL (jet_emitter.cpp).
    Written write(const JetExpr& e, const Scope* scope);

    std::string quote(std::string_view name) const
    {
        return quoteSqlIdentifier(spelling && *spelling ? (*spelling)(name) : std::string(name), t_.identifierQuote());
    }

    // A query as the target's SELECT (jet_query_emitter.cpp).
    // named: its column names matter (a view, a derived table, the first
    // SELECT of a UNION); else they are left as the engine makes them.
    std::string query(const JetQuery& q, const Scope* parent, std::vector<JetColumn>* columns, bool* columnsKnown, bool named = true);

private:
    const JetSqlTarget& t_;
    Context context_;

    static bool allText(std::initializer_list<const Written*> ws) { return allText(std::vector<const Written*>(ws)); }
    static bool allText(const std::vector<const Written*>& ws)
    {
        return std::all_of(ws.begin(), ws.end(), [](const Written* w) { return w->type == JetValueType::Text; });
    }

    // LOWER(x), or for a literal of ASCII text its lower-case text.
    static std::string lowered(const Written& w)
    {
        if (w.literal && w.type == JetValueType::Text &&
            std::all_of(w.sql.begin(), w.sql.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }))
            return lowerAscii(w.sql);
        return "LOWER(" + w.sql + ")";
    }

    // An operand of a comparison; text compared without regard to case.
    std::string compared(const Written& w, bool text, bool left) const
    {
        if (text && t_.textComparison == JetTextComparison::Lower)
            return lowered(w);
        if (text && left && t_.textComparison == JetTextComparison::NoCase)
            return operand(w, kAtom) + " COLLATE NOCASE";
        return operand(w, kAdditive);
    }

    // w as an operand of an operator that needs at least `least` there.
    static std::string operand(const Written& w, int least = kAtom) { return w.precedence < least ? "(" + w.sql + ")" : w.sql; }

    static Written condition(std::string sql, bool aggregate, int precedence = kComparison)
    {
        Written w{std::move(sql), JetValueType::Boolean, precedence};
        w.aggregate = aggregate;
        return w;
    }

    Written numberLiteral(const std::string& text) const
    {
        std::string out = text;
        if (!out.empty() && out[0] == '.')
            out.insert(0, "0");
        const std::size_t dot = out.find('.');
        if (dot != std::string::npos && (dot + 1 == out.size() || !std::isdigit(static_cast<unsigned char>(out[dot + 1]))))
            out.insert(dot + 1, "0");
        return {out, JetValueType::Number, kAtom, true, false};
    }

    Written dateLiteral(const JetDateTime& d) const
    {
        Written w{std::string(t_.timestampPrefix) + quoteSqlString(timestampText(d), false), JetValueType::Date};
        w.literal = t_.timestampPrefix.empty();
        w.maybeNull = false;
        return w;
    }

    // What a name is (jet_names.cpp).
    Written name(const JetExpr& e, const Scope* scope);
    // A name in a table's rule: one of its columns.
    Written tableColumn(const JetExpr& e);
    // A name in a calculated field's expression: a field of its table.
    Written calculationColumn(const JetExpr& e);

    // Operators, Like (jet_like.cpp), calls and the clock (jet_emitter.cpp).
    Written unary(const JetExpr& e, const Scope* scope);
    Written binary(const JetExpr& e, const Scope* scope);
    Written concatenation(const JetExpr& e, const Scope* scope);
    Written like(const JetExpr& e, const Scope* scope);
    Written call(const JetExpr& e, const Scope* scope);
    Written clock(std::string_view jetName, std::string_view inQuery, std::string_view inCheck);

    // Queries (jet_query_emitter.cpp).
    std::string subquery(const JetQuery& q, const Scope* scope, JetValueType* type);

    std::string select(const JetSelect& s, const Scope* parent, const std::vector<JetOrderItem>* orderBy,
                       std::vector<JetColumn>* columns, bool* columnsKnown, bool named);
    std::string fromItem(const JetSource& source, Scope& scope, const Scope* parent, bool nested);
    std::string orderItems(const std::vector<JetOrderItem>& items, const Scope* scope, const std::vector<JetColumn>* unionColumns);
};

} // namespace kelvara::sqlgen::jet
