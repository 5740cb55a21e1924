// What the engine script asks of the Jet translation: quoting, defaults,
// validation rules and views for a dialect.
#pragma once

#include "sqlgen/sql_dialect.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::sqlgen {

// A name between the dialect's quotes, the closing quote doubled.
std::string quoteName(const DialectDescription& dialect, std::string_view name);
// A text as a string literal of the dialect.
std::string stringLiteral(const DialectDescription& dialect, std::string_view text);

struct ExpressionTranslation {
    std::string sql;
    std::string refusal;
    bool ok() const { return refusal.empty(); }
};

ExpressionTranslation translateFieldDefault(const DialectDescription& dialect, std::string_view text, int daoType);
ExpressionTranslation translateFieldRule(const DialectDescription& dialect, std::string_view rule,
                                         std::string_view fieldName, int daoType);

struct ViewColumn {
    std::string name;
    int daoType = 0;
};

struct ViewSource {
    std::string name;
    bool isQuery = false;
    std::vector<ViewColumn> columns;
    bool columnsKnown = true;
};
using ViewSourceLookup = std::function<std::optional<ViewSource>(std::string_view name)>;

struct ViewTranslation : ExpressionTranslation {
    std::vector<ViewColumn> columns;
    bool columnsKnown = false;
};

ViewTranslation translateView(const DialectDescription& dialect, std::string_view jetSql, const ViewSourceLookup& lookup);

} // namespace kelvara::sqlgen
