/*
 * Turns a snapshot's object listing into a list of selectable entries and records which fields and
 * indexes of each are included. Everything is keyed by list position: the entry at position t and
 * the field and index rows at t belong together, so the list must not be reordered once flags are
 * set. Exclusions given by name are resolved to such positions and then recorded the same way as
 * clicks.
 */
#include "selection/selection.h"

#include "schema/snapshot.h"

namespace kelvara::selection {

void SelectionState::selectAllObjects()
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fields_.setAllFlag(i, true);
        indexes_.setAllFlag(i, true);
        entries[i].selected = true;
    }
}

// The position is read before the push, so it is the new entry's own index. Flags left in that row
// by an earlier list stay stored, but the all-flags hide them.
std::size_t SelectionState::appendWholeTable(std::string name)
{
    const std::size_t t = entries.size();
    entries.push_back({std::move(name), kItemTable, true});
    fields_.setAllFlag(t, true);
    indexes_.setAllFlag(t, true);
    return t;
}

// Growing may move the rows, so a returned reference holds only until the next call. Rows added on
// the way have neither flag set and so include nothing.
SelectionState::FlagTable::Row& SelectionState::FlagTable::row(std::size_t t)
{
    if (t >= rows_.size())
        rows_.resize(t + 1);
    return rows_[t];
}

bool SelectionState::FlagTable::included(std::size_t t, std::size_t member) const
{
    if (t >= rows_.size())
        return false;
    const Row& r = rows_[t];
    if (r.all)
        return true;
    return member < r.members.size() ? r.members[member] : r.rest;
}

void SelectionState::FlagTable::clicked(std::size_t t, std::size_t member, bool nowSelected)
{
    Row& r = row(t);
    // Leaving the all state drops older clicks, which would otherwise show again. Deselecting
    // member 2 here gives members {true, true, false} with rest true, so member 5 is still
    // included.
    if (r.all) {
        r.all = false;
        r.members.clear();
        r.rest = true;
    }
    // Filling with rest keeps the answer unchanged for the positions passed over.
    if (member >= r.members.size())
        r.members.resize(member + 1, r.rest);
    r.members[member] = nowSelected;
}

std::vector<ObjectListEntry> ObjectListFromSnapshot(const schema::Snapshot& snapshot)
{
    std::vector<ObjectListEntry> list;
    list.reserve(snapshot.objects.size());
    for (const auto& object : snapshot.objects) {
        // Skipped objects take no position, so a list position is not an index into
        // snapshot.objects.
        if (object.isSystemObject())
            continue;
        list.push_back({object.name, object.isQueryDef() ? kItemQueryDef : kItemTable, false});
    }
    return list;
}

std::optional<MemberName> splitMemberName(std::string_view qualified)
{
    const auto dot = qualified.find('.');
    // Only the first dot splits: "A.B.C" gives "A" and "B.C", while ".B" and "A." are refused.
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == qualified.size())
        return std::nullopt;
    return MemberName{std::string(qualified.substr(0, dot)), std::string(qualified.substr(dot + 1))};
}

namespace {

std::size_t findEntry(const SelectionState& selection, const std::string& name, bool wantTable)
{
    for (std::size_t t = 0; t < selection.count(); ++t) {
        // With wantTable a query of that name is passed over and the search goes on.
        const auto& entry = selection.entries[t];
        if (schema::sameObjectName(entry.name, name) && (!wantTable || entry.isTable()))
            return t;
    }
    throw schema::SchemaError(std::string(wantTable ? "no table named '" : "no table or query named '") + name +
                              "' in the database");
}

template <typename Member>
std::size_t findMember(const std::vector<Member>& members, const MemberName& name, const char* what)
{
    for (std::size_t k = 0; k < members.size(); ++k)
        if (schema::sameObjectName(members[k].name, name.member))
            return k;
    throw schema::SchemaError(std::string("no ") + what + " named '" + name.member + "' in table '" + name.table +
                              "'");
}

// The table's list position and the member's position in it.
template <typename Members>
std::pair<std::size_t, std::size_t> findTableMember(const schema::Snapshot& snapshot, const SelectionState& selection,
                                                    const std::string& qualified, Members schema::TableDef::*members,
                                                    const char* what)
{
    const std::optional<MemberName> name = splitMemberName(qualified);
    if (!name)
        throw schema::SchemaError("'" + qualified + "' names no " + what + ": it takes TABLE.NAME");
    const std::size_t t = findEntry(selection, name->table, true);
    // Looks the table up by the entry's stored name, not by the spelling the caller gave.
    const schema::TableDef& table = snapshot.tableDef(selection.entries[t].name);
    return {t, findMember(table.*members, *name, what)};
}

} // namespace

SelectionState selectionFromSnapshot(const schema::Snapshot& snapshot, const Exclusions& exclusions)
{
    SelectionState selection;
    selection.entries = ObjectListFromSnapshot(snapshot);
    // Must come before the exclusions: set afterwards, the all-flags would override every recorded
    // click.
    selection.selectAllObjects();
    // An excluded object keeps its entry, so positions stay put and its fields can still be named
    // below.
    for (const auto& name : exclusions.objects)
        selection.entries[findEntry(selection, name, false)].selected = false;
    for (const auto& qualified : exclusions.fields) {
        const auto [t, f] = findTableMember(snapshot, selection, qualified, &schema::TableDef::fields, "field");
        selection.fieldClicked(t, f, false);
    }
    for (const auto& qualified : exclusions.indexes) {
        const auto [t, k] = findTableMember(snapshot, selection, qualified, &schema::TableDef::indexes, "index");
        selection.indexClicked(t, k, false);
    }
    return selection;
}

} // namespace kelvara::selection
