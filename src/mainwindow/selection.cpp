/*
 * Keeps which objects, fields and indexes are selected, and makes the object list from a snapshot.
 * Member flags are held per object as exceptions to a default, so selecting everything needs no
 * member counts.
 */
#include "mainwindow/selection.h"

#include "schema/snapshot.h"

namespace kelvara::mainwindow {

void SelectionState::selectAllObjects()
{
    for (std::size_t i = 0; i < entries.size(); ++i) {
        fields_.setAllFlag(i, true);
        indexes_.setAllFlag(i, true);
        entries[i].selected = true;
    }
}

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
    // Leaving the "all" state keeps the other members selected through rest: after member 2 is
    // switched off, members is {true, true, false} and member 5 is still included.
    Row& r = row(t);
    if (r.all) {
        r.all = false;
        r.members.clear();
        r.rest = true;
    }
    if (member >= r.members.size())
        r.members.resize(member + 1, r.rest);
    r.members[member] = nowSelected;
}

std::vector<ObjectListEntry> ObjectListFromSnapshot(const schema::Snapshot& snapshot)
{
    std::vector<ObjectListEntry> list;
    list.reserve(snapshot.objects.size());
    for (const auto& object : snapshot.objects) {
        // Skipped objects leave no gap, so list positions can differ from those in
        // snapshot.objects.
        if (object.isSystemObject())
            continue;
        list.push_back({object.name, object.isQueryDef() ? kItemQueryDef : kItemTable, false});
    }
    return list;
}

} // namespace kelvara::mainwindow
