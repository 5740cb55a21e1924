/*
 * Makes a separate table for each complex field that the selection moves, working on its own copy
 * of the snapshot and selection. A cheap look for any complex field comes before the copy is made,
 * and a second look at the copy tells whether a selected one is in a table whose rows move. Fields
 * are then split off while the lists of tables stay as they are, and the tables made are appended
 * together at the end. Until then their names are kept aside, so that two of them can't get the
 * same name.
 */
#include "sqlgen/complex_tables.h"

#include <algorithm>
#include <cstdint>
#include <string>

namespace kelvara::sqlgen {
namespace {

using schema::Field;
using schema::TableDef;

constexpr std::int64_t kLinkedTableAttributes = 0x40000000 | 0x20000000; // dbAttachedTable | dbAttachedODBC

std::string valuesTableName(const TableDef& table, const Field& field)
{
    return table.name + "_" + field.name;
}

// The attributes stand in the object list, not in the table's definition; a name the list doesn't
// have counts as not linked.
bool isLinked(const schema::Snapshot& snapshot, const std::string& name)
{
    return std::any_of(snapshot.objects.begin(), snapshot.objects.end(), [&](const schema::ObjectEntry& o) {
        return (o.attributes & kLinkedTableAttributes) != 0 && schema::sameObjectName(o.name, name);
    });
}

class Expansion {
public:
    Expansion(const schema::Snapshot& snapshot, const selection::SelectionState& selection)
        : out_{snapshot, selection}
    {
    }

    // Makes the same tests as take(), so true means take() adds at least one table.
    bool movesComplexField()
    {
        for (std::size_t t = 0; t < out_.selection.count(); ++t)
            if (const TableDef* table = movedTable(t))
                for (std::size_t f = 0; f < table->fields.size(); ++f)
                    if (table->fields[f].isComplex() && out_.selection.fieldIncluded(t, f))
                        return true;
        return false;
    }

    EngineSchema take()
    {
        const std::size_t listed = out_.selection.count();
        // Collected aside, because a push_back into snapshot.tables here could reallocate it under
        // the table and field references splitOff() works with.
        std::vector<TableDef> added;
        for (std::size_t t = 0; t < listed; ++t) {
            TableDef* table = movedTable(t);
            if (!table)
                continue;
            for (std::size_t f = 0; f < table->fields.size(); ++f)
                if (table->fields[f].isComplex() && out_.selection.fieldIncluded(t, f))
                    added.push_back(splitOff(*table, t, table->fields[f]));
        }
        // List entry and definition are added in the same order; the name is read before the
        // definition is moved away.
        for (TableDef& table : added) {
            out_.selection.appendWholeTable(table.name);
            out_.snapshot.tables.push_back(std::move(table));
        }
        // out_ is a member, so without std::move it would be copied; the Expansion is spent
        // afterwards.
        return std::move(out_);
    }

private:
    // The table at position t of the list when its rows are moved.
    TableDef* movedTable(std::size_t t)
    {
        const auto& selection = out_.selection;
        if (!selection.objectIncluded(t) || !selection.entries[t].isTable())
            return nullptr;
        auto& tables = out_.snapshot.tables;
        const auto table = std::find_if(tables.begin(), tables.end(), [&](const TableDef& def) {
            return schema::sameObjectName(def.name, selection.entries[t].name);
        });
        if (table == tables.end() || table->readFailed() || isLinked(out_.snapshot, table->name))
            return nullptr;
        return &*table;
    }

    bool nameTaken(const std::string& name, const std::vector<std::string>& made) const
    {
        const auto same = [&](const std::string& other) { return schema::sameObjectName(other, name); };
        return std::any_of(out_.snapshot.objects.begin(), out_.snapshot.objects.end(),
                           [&](const schema::ObjectEntry& o) { return same(o.name); }) ||
               std::any_of(out_.snapshot.tables.begin(), out_.snapshot.tables.end(),
                           [&](const TableDef& t) { return same(t.name); }) ||
               std::any_of(made.begin(), made.end(), same);
    }

    // The values' table of field (of table, at list position t); the field
    // becomes its id, with a unique index.
    TableDef splitOff(TableDef& table, std::size_t t, Field& field)
    {
        TableDef values;
        const std::string wanted = valuesTableName(table, field);
        values.name = wanted;
        // The number goes on the wanted name each time: Orders_Files, then Orders_Files_2, then
        // Orders_Files_3.
        for (int n = 2; nameTaken(values.name, madeNames_); ++n)
            values.name = wanted + "_" + std::to_string(n);
        madeNames_.push_back(values.name);
        values.valuesOfTable = table.name;
        values.valuesOfField = field.name;

        Field id;
        id.name = field.name;
        id.type = schema::dbLong;
        id.size = 4;
        id.attributes = schema::dbFixedField;
        values.fields.push_back(id);
        // Must come before the field is overwritten below, which drops its valueFields.
        for (Field& value : field.valueFields)
            values.fields.push_back(std::move(value));
        values.indexes.push_back({.name = field.name, .fields = "+" + field.name});

        // The new Field is complete, name included, before it replaces the old one; whatever isn't
        // listed falls back to Field's defaults.
        field = Field{.name = field.name, .type = schema::dbLong, .size = 4, .attributes = schema::dbFixedField};
        if (!hasUniqueIndex(table, t, field.name)) {
            table.indexes.push_back({.name = field.name, .fields = "+" + field.name, .unique = true});
            out_.selection.indexClicked(t, table.indexes.size() - 1, true);
        }

        // The table with the complex field is the primary side, the values' table the foreign one,
        // so the id must be unique in the first and may repeat in the second.
        schema::Relation relation;
        relation.name = values.name + "_" + table.name;
        relation.table = table.name;
        relation.foreignTable = values.name;
        relation.fields = {{field.name, field.name}};
        relation.attributes = schema::dbRelationDeleteCascade;
        out_.snapshot.relations.push_back(std::move(relation));
        return values;
    }

    // An index counts only when it is selected and has this one column, ascending: "+Files" or
    // "Files" matches, "+Files;+Kind" doesn't. An unselected one isn't written and couldn't carry
    // the foreign key.
    bool hasUniqueIndex(const TableDef& table, std::size_t t, const std::string& field) const
    {
        for (std::size_t k = 0; k < table.indexes.size(); ++k) {
            const schema::Index& index = table.indexes[k];
            if ((index.unique || index.primary) && out_.selection.indexIncluded(t, k) &&
                (schema::sameObjectName(index.fields, "+" + field) || schema::sameObjectName(index.fields, field)))
                return true;
        }
        return false;
    }

    EngineSchema out_;
    std::vector<std::string> madeNames_;
};

} // namespace

std::optional<EngineSchema> withComplexTables(const schema::Snapshot& snapshot,
                                              const selection::SelectionState& selection)
{
    // Looked for first: most files have no complex field, and the copy is
    // the size of the schema.
    bool any = false;
    for (const TableDef& table : snapshot.tables)
        any = any || std::any_of(table.fields.begin(), table.fields.end(), [](const Field& f) { return f.isComplex(); });
    if (!any)
        return std::nullopt;
    Expansion expansion(snapshot, selection);
    if (!expansion.movesComplexField())
        return std::nullopt;
    return expansion.take();
}

bool isNumberedValuesTable(const TableDef& table)
{
    return table.holdsComplexValues() && table.name != table.valuesOfTable + "_" + table.valuesOfField;
}

} // namespace kelvara::sqlgen
