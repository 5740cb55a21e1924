// Jet SQL (the SQL and expression language of Jet databases) read into a
// small tree from its tokens (sqlgen/jet_tokens.h), and the quoting every
// writer of SQL text shares.
//
//   parseJetExpression(text)      one expression (a field's default value)
//   parseJetValidationRule(text)  a validation rule, whose operands may start
//                                 with an operator that applies to the field
//                                 (">=0 And <1000000", "Between 1 And 9")
//   parseJetQuery(text)           a SELECT or UNION statement
//   quoteSqlIdentifier(), quoteSqlString()
//
// Every text is untrusted: these functions never throw on bad input, never
// recurse deeper than kMaxJetNesting, and say in a short phrase why a text was
// not read ("a crosstab query (TRANSFORM)", "unexpected ")" at 17"). The
// writers for PostgreSQL, MySQL/MariaDB and SQLite are in jet_translation.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "sqlgen/jet_tokens.h"

namespace kelvara::sqlgen {

// ---- Quoting -------------------------------------------------------------

// The name between two `delimiter`s with the delimiter doubled inside:
// ("Say \"hi\"", '"') -> "Say ""hi""". A NUL byte can't be part of a name in
// any target; it is dropped.
std::string quoteSqlIdentifier(std::string_view name, char delimiter);
// The same, appended to `out` (for writers that build long texts).
void appendSqlIdentifier(std::string& out, std::string_view name, char delimiter);
// The name between `open` and `close` with `close` doubled inside
// ("[Say [hi]]]", as Access and SQL Server quote): the one quoting of every
// dialect; the forms above are those whose two quotes are the same.
void appendSqlIdentifier(std::string& out, std::string_view name, char open, char close);

// The text as a SQL string literal: between single quotes, a quote doubled.
// With backslashEscapes (MySQL without NO_BACKSLASH_ESCAPES) a backslash is
// doubled too, so it stays a backslash. NUL bytes are dropped.
std::string quoteSqlString(std::string_view text, bool backslashEscapes);

// ---- Expressions ---------------------------------------------------------

inline constexpr int kMaxJetNesting = 200; // parentheses, subqueries, unary operators
inline constexpr int kMaxJetHeight = 1000; // the height of an expression's tree
inline constexpr int kMaxJetJoins = 255;   // joins in one query text

struct JetQuery;

// Jet's binary operators. The parser's table of them (their spelling and
// precedence) is in jet_expression.cpp; jetOperatorSpelling gives the text.
enum class JetBinaryOp {
    Imp, Eqv, Xor, Or, And,                              // logical, loosest first
    Equal, NotEqual, Less, LessOrEqual, Greater, GreaterOrEqual, // comparisons
    Concatenate, Add, Subtract, Mod, IntegerDivide, Multiply, Divide, Power,
};

// The operator as Jet spells it: "Imp", "<>", "&", "Mod", "\\", "^", ...
std::string_view jetOperatorSpelling(JetBinaryOp op);

enum class JetExprKind {
    Number,   // text
    String,   // text (the value)
    Date,     // date
    Boolean,  // boolValue (Yes/No/True/False/On/Off)
    Null,
    Field,    // the field a validation rule belongs to (an operand left out)
    Name,     // names: a column, Table.Column, or a parameter ([Forms]![F]![x])
    Star,     // * (names empty) or Table.* (names: the table)
    Unary,    // text: "-", "+" or "Not"; args[0]
    Binary,   // op; text: the operator as Jet spells it; args[0] op args[1]
    Like,     // args[0] [Not] Like args[1]
    Between,  // args[0] [Not] Between args[1] And args[2]
    InList,   // args[0] [Not] In (args[1], ...)
    InQuery,  // args[0] [Not] In (query)
    IsNull,   // args[0] Is [Not] Null
    Exists,   // [Not] Exists (query)
    Subquery, // (query) as a value
    Call,     // text: the function name as written; args
};

struct JetExpr {
    JetExprKind kind = JetExprKind::Null;
    JetBinaryOp op = JetBinaryOp::Equal; // Binary
    std::string text;
    std::vector<std::string> names; // Name and Star
    bool bang = false;              // a Name part was joined with "!"
    bool boolValue = false;
    bool negated = false;           // Not Like, Not Between, Not In, Is Not Null, Not Exists
    JetDateTime date;
    std::vector<std::unique_ptr<JetExpr>> args;
    std::shared_ptr<const JetQuery> query; // InQuery, Exists, Subquery
    std::size_t offset = 0;
    int height = 1; // of the tree below and including this node
};
using JetExprPtr = std::unique_ptr<JetExpr>;

// ---- Queries -------------------------------------------------------------

enum class JetJoinKind { Inner, Left, Right };

// One item of FROM: a table or saved query, a join of two items, or a
// derived table (a query in parentheses).
struct JetSource {
    enum class Kind { Table, Join, Derived } kind = Kind::Table;
    std::string name;  // Table: the table or query name
    std::string alias; // Table and Derived: the name it is known by here ("" = its own)
    JetJoinKind join = JetJoinKind::Inner;
    std::unique_ptr<JetSource> left, right; // Join
    JetExprPtr on;                          // Join
    std::shared_ptr<const JetQuery> derived; // Derived
};

struct JetSelectItem {
    JetExprPtr expr; // a Star for * and Table.*
    std::string alias;
};

struct JetOrderItem {
    JetExprPtr expr;
    bool descending = false;
};

struct JetSelect {
    enum class Rows { All, Distinct, DistinctRow } rows = Rows::All;
    std::int64_t top = -1; // TOP n, -1 without
    bool topPercent = false;
    std::vector<JetSelectItem> items;
    std::vector<std::unique_ptr<JetSource>> from; // comma-separated items
    JetExprPtr where;
    std::vector<JetExprPtr> groupBy;
    JetExprPtr having;
};

// A SELECT, or SELECTs joined by UNION [ALL]; the ORDER BY of the last one
// orders the whole.
struct JetQuery {
    std::vector<JetSelect> selects;
    std::vector<bool> unionAll; // between selects[i] and selects[i + 1]
    std::vector<JetOrderItem> orderBy;
    int height = 1; // of its highest expression, subqueries included
};

struct JetExpressionParse {
    JetExprPtr expr; // set when error is empty
    std::string error;
};

struct JetQueryParse {
    std::unique_ptr<JetQuery> query; // set when error is empty
    std::string error;
};

// One expression; a leading "=" (as a default value may have) is skipped. An
// empty or blank text gives neither a tree nor an error.
JetExpressionParse parseJetExpression(std::string_view text);

// A validation rule: where an operand starts with a comparison, Between, In,
// Like or Is, the field is its left side (a JetExprKind::Field node), and a
// bare literal operand means "field = literal" ("M" Or "F").
JetExpressionParse parseJetValidationRule(std::string_view text);

// A SELECT or UNION statement, "WITH OWNERACCESS OPTION" and a final ";"
// allowed. PARAMETERS, TRANSFORM, SELECT ... INTO, INSERT, UPDATE, DELETE
// and data-definition statements are refused with the reason as the error.
JetQueryParse parseJetQuery(std::string_view text);

} // namespace kelvara::sqlgen
