/*
 * Keeps one fixed table of pointers to the engines' rows; lookups and the lists of names and forms
 * for messages all walk it.
 */
#include "targets/target_engines.h"

#include <stdexcept>

namespace kelvara::targets {

// Each in its engine's own file.
extern const TargetEngineRow kSqliteTargetEngine;
extern const TargetEngineRow kJetTargetEngine;
extern const TargetEngineRow kPostgreSqlTargetEngine;
extern const TargetEngineRow kMySqlTargetEngine;

namespace {

// The order counts: parseTargetAddress tries the engines in it, and the lists below follow it.
// Only addresses are stored, so the table needs no row to be initialized before it.
const TargetEngineRow* const kTargetEngines[] = {
    &kSqliteTargetEngine,
    &kJetTargetEngine,
    &kPostgreSqlTargetEngine,
    &kMySqlTargetEngine,
};

// "A", "A or B", "A, B or C".
std::string listed(const std::vector<std::string>& items)
{
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i) {
        // For three items, i = 1 adds ", " and i = 2, the last, adds " or ".
        if (i > 0)
            text += i + 1 == items.size() ? " or " : ", ";
        text += items[i];
    }
    return text;
}

} // namespace

std::span<const TargetEngineRow* const> targetEngines()
{
    return kTargetEngines;
}

const TargetEngineRow& targetEngineRow(TargetEngine engine)
{
    for (const TargetEngineRow* row : kTargetEngines)
        if (row->engine == engine)
            return *row;
    throw std::logic_error("a target engine without a row");
}

// Unlike targetEngineRow, which throws, this returns null when no row matches, so callers must
// check.
const TargetEngineRow* targetEngineOfDialect(sqlgen::SqlDialect dialect)
{
    for (const TargetEngineRow* row : kTargetEngines)
        if (row->dialect == dialect)
            return row;
    return nullptr;
}

// The caller names the flag by member pointer; if no row has it set, the result is empty.
std::string targetEngineNames(bool TargetEngineRow::*takes)
{
    std::vector<std::string> names;
    for (const TargetEngineRow* row : kTargetEngines)
        if (row->*takes)
            names.emplace_back(row->name);
    return listed(names);
}

std::string targetTextForms()
{
    // A row can have several forms, so all are gathered first and " or " stands only before the
    // very last.
    std::vector<std::string> forms;
    for (const TargetEngineRow* row : kTargetEngines)
        forms.insert(forms.end(), row->forms.begin(), row->forms.end());
    return listed(forms);
}

std::string targetTextShortForms()
{
    std::string text;
    for (const TargetEngineRow* row : kTargetEngines)
        text.append(text.empty() ? "" : ", ").append(row->shortForm);
    return text;
}

} // namespace kelvara::targets
