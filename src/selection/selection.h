// What the user picked: the object list (tables and querydefs in list order,
// each selected or not) and the per-table field and index choices.
//
// Plain C++ with no widgets: the main window keeps one of these beside its
// lists, and the generators read it through the inclusion rules.
//
// The flags have no fixed bounds. Each table position has an all-fields flag
// and per-field flags; while the all-fields flag is set, the per-field flags
// are ignored. The first recorded field click of a table clears its
// all-fields flag and sets every per-field flag before recording the click.
// Indexes work the same way. Flags outlive the list: closing a database keeps
// them, and the next open only sets the all-flags of the new positions.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema {
struct Snapshot;
}

namespace kelvara::selection {

// Item data of an object-list entry.
constexpr int kItemTable = 0;
constexpr int kItemQueryDef = -1;

struct ObjectListEntry {
    std::string name; // exactly as the database stores it
    int itemData = kItemTable;
    bool selected = false;

    bool isTable() const { return itemData == kItemTable; }
};

class SelectionState {
public:
    // The object list.
    std::vector<ObjectListEntry> entries;

    std::size_t count() const { return entries.size(); }

    // Selects every entry and sets every position's all-fields and
    // all-indexes flags; per-field and per-index flags are not touched.
    void selectAllObjects();

    // Appends an entry, selected with every field and index (whatever
    // flags its position kept from an earlier list); gives its position.
    std::size_t appendWholeTable(std::string name);

    // Inclusion rules.
    bool objectIncluded(std::size_t t) const { return t < entries.size() && entries[t].selected; }
    bool fieldIncluded(std::size_t t, std::size_t f) const { return fields_.included(t, f); }
    bool indexIncluded(std::size_t t, std::size_t k) const { return indexes_.included(t, k); }

    // A user click that left field f (index k) of the table at position t
    // selected or not.
    void fieldClicked(std::size_t t, std::size_t f, bool nowSelected) { fields_.clicked(t, f, nowSelected); }
    void indexClicked(std::size_t t, std::size_t k, bool nowSelected) { indexes_.clicked(t, k, nowSelected); }

    // The all-flags as they stand, for tests.
    bool allFieldsFlag(std::size_t t) const { return fields_.allFlag(t); }
    bool allIndexesFlag(std::size_t t) const { return indexes_.allFlag(t); }

    // Empties the object list (closing a database); the flags stay.
    void clearEntries() { entries.clear(); }

private:
    // One flag table: per table position an all-flag and per-member flags.
    class FlagTable {
    public:
        bool included(std::size_t t, std::size_t member) const;
        void clicked(std::size_t t, std::size_t member, bool nowSelected);
        bool allFlag(std::size_t t) const { return t < rows_.size() && rows_[t].all; }
        void setAllFlag(std::size_t t, bool value) { row(t).all = value; }

    private:
        struct Row {
            bool all = false;
            std::vector<bool> members; // positions beyond the end hold `rest`
            bool rest = false;
        };
        Row& row(std::size_t t);
        std::vector<Row> rows_;
    };

    FlagTable fields_;
    FlagTable indexes_;
};

// The object list of a database, in the order of its object listing: system
// objects are left out, querydefs (TableType combined with 5 equals 5) get
// kItemQueryDef, everything else (linked tables included) kItemTable. Entries
// start unselected.
std::vector<ObjectListEntry> ObjectListFromSnapshot(const schema::Snapshot& snapshot);

// What to leave out of a selection of everything.
struct Exclusions {
    std::vector<std::string> objects = {}; // tables and querydefs: NAME
    std::vector<std::string> fields = {};  // TABLE.FIELD
    std::vector<std::string> indexes = {}; // TABLE.INDEX
};

// TABLE.NAME split at its first dot (Jet names hold none).
struct MemberName {
    std::string table;
    std::string member;
};
// nullopt without a dot, a table or a name after the dot.
std::optional<MemberName> splitMemberName(std::string_view qualified);

// The selection the window has right after opening the database (every
// entry selected, every table's all-flags set), with the exclusions applied
// as a user's clicks would apply them. Names match without regard to case,
// as the snapshot's lookups do. Throws schema::SchemaError naming an object,
// field or index that isn't there, or a TABLE.NAME that is none.
SelectionState selectionFromSnapshot(const schema::Snapshot& snapshot, const Exclusions& exclusions = {});

} // namespace kelvara::selection
