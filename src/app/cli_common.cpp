#include "app/cli_common.h"

#include <iostream>
#include <stdexcept>

namespace kelvara::app {
namespace {

struct QualifiedName {
    std::string table;
    std::string member;
};

// Jet names can't hold a ".", so the first one separates table and member.
QualifiedName splitQualified(const std::string& option, const std::string& value)
{
    const auto dot = value.find('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 == value.size())
        throw std::invalid_argument(option + " takes TABLE.NAME, not '" + value + "'");
    return {value.substr(0, dot), value.substr(dot + 1)};
}

std::size_t findEntry(const mainwindow::SelectionState& selection, const std::string& name, bool wantTable)
{
    for (std::size_t t = 0; t < selection.count(); ++t) {
        const auto& entry = selection.entries[t];
        if (schema::sameObjectName(entry.name, name) && (!wantTable || entry.isTable()))
            return t;
    }
    throw std::invalid_argument(std::string(wantTable ? "no table named '" : "no table or query named '") + name +
                                "' in the database");
}

template <typename Member>
std::size_t findMember(const std::vector<Member>& members, const QualifiedName& name, const char* what)
{
    for (std::size_t k = 0; k < members.size(); ++k)
        if (schema::sameObjectName(members[k].name, name.member))
            return k;
    throw std::invalid_argument(std::string("no ") + what + " named '" + name.member + "' in table '" + name.table + "'");
}

} // namespace

bool takeExclusionOption(const std::vector<std::string>& args, std::size_t& i, Exclusions& exclusions)
{
    const std::string& option = args[i];
    std::vector<std::string>* target = nullptr;
    if (option == "--exclude")
        target = &exclusions.objects;
    else if (option == "--exclude-field")
        target = &exclusions.fields;
    else if (option == "--exclude-index")
        target = &exclusions.indexes;
    else
        return false;
    if (i + 1 >= args.size())
        throw std::invalid_argument(option + " needs a value");
    if (target != &exclusions.objects)
        splitQualified(option, args[i + 1]);
    target->push_back(args[i + 1]);
    i += 1;
    return true;
}

mainwindow::SelectionState selectionFor(const schema::Snapshot& snapshot, const Exclusions& exclusions)
{
    mainwindow::SelectionState selection;
    selection.entries = mainwindow::ObjectListFromSnapshot(snapshot);
    selection.selectAllObjects();
    for (const auto& name : exclusions.objects)
        selection.entries[findEntry(selection, name, false)].selected = false;
    for (const auto& value : exclusions.fields) {
        const auto name = splitQualified("--exclude-field", value);
        const auto t = findEntry(selection, name.table, true);
        const auto& table = snapshot.tableDef(selection.entries[t].name);
        selection.fieldClicked(t, findMember(table.fields, name, "field"), false);
    }
    for (const auto& value : exclusions.indexes) {
        const auto name = splitQualified("--exclude-index", value);
        const auto t = findEntry(selection, name.table, true);
        const auto& table = snapshot.tableDef(selection.entries[t].name);
        selection.indexClicked(t, findMember(table.indexes, name, "index"), false);
    }
    return selection;
}

void printError(const std::string& message)
{
    std::cerr << "kelvara-wizard: " << message << '\n';
}

bool reportDamage(const schema::Snapshot& snapshot)
{
    for (const auto& note : snapshot.damage)
        printError("the file '" + snapshot.name + "' is damaged: " + note);
    return snapshot.isDamaged();
}

} // namespace kelvara::app
