// The members of the snapshot's objects as tables: one row a member, that
// the reader's answer (snapshot_codec.cpp: both directions and the size
// guess) and the --schema JSON (snapshot_json.cpp) walk. A new property of
// a field is one member of Field and one row of its table here.
//
// A row names the member, its key in the JSON (a row without one is carried
// from the reader but not printed) and, where the JSON leaves it out unless
// it says something, when it is shown. Rows go in the order the JSON shows
// them. The reader's answer takes them in the same order, except in Field,
// whose rows give their place there (`wire`): precision and scale came
// after the texts. Adjacent flags in the answer's order share one byte,
// bit 0 the first.
//
// What a member's type makes of it: a std::string is a text, an int or
// std::int64_t a number, a bool a flag, an object with a table of its own
// its members in place, and a vector of either a counted list. TableDef and
// Snapshot print their JSON by hand (a line per item, a link as an object
// of its own, an unreadable table as its error alone), so their rows have
// no keys.
#pragma once

#include "schema/snapshot.h"

#include <array>
#include <cstddef>
#include <tuple>
#include <type_traits>

namespace kelvara::schema {

template <typename Object>
struct MemberOptions {
    // Shown in the JSON only where this is true; nullptr: always.
    bool (*shownWhen)(const Object&) = nullptr;
    // The place in the reader's answer, counted from 0; -1 in every row of
    // a table: the rows' own order.
    int wire = -1;
};

template <typename Object, typename Value>
struct Member {
    using ValueType = Value;
    const char* key; // nullptr: not in the JSON
    Value Object::*member;
    MemberOptions<Object> options;
};

template <typename Object, typename Value>
constexpr Member<Object, Value> member(const char* key, Value Object::*m,
                                       std::type_identity_t<MemberOptions<Object>> options = {})
{
    return {key, m, options};
}

// A member the reader's answer carries and the JSON doesn't print.
template <typename Object, typename Value>
constexpr Member<Object, Value> carried(Value Object::*m) { return {nullptr, m, {}}; }

constexpr auto membersOf(std::type_identity<Field>)
{
    return std::tuple{
        member("name", &Field::name, {.wire = 0}),
        member("type", &Field::type, {.wire = 1}),
        member("size", &Field::size, {.wire = 2}),
        member("precision", &Field::precision, {.shownWhen = [](const Field& f) { return f.type == dbDecimal; }, .wire = 10}),
        member("scale", &Field::scale, {.shownWhen = [](const Field& f) { return f.type == dbDecimal; }, .wire = 11}),
        member("attributes", &Field::attributes, {.wire = 3}),
        member("required", &Field::required, {.wire = 4}),
        member("allowZeroLength", &Field::allowZeroLength, {.wire = 5}),
        member("defaultValue", &Field::defaultValue, {.wire = 6}),
        member("validationRule", &Field::validationRule, {.wire = 7}),
        member("validationText", &Field::validationText, {.wire = 8}),
        member("expression", &Field::expression, {.shownWhen = [](const Field& f) { return !f.expression.empty(); }, .wire = 9}),
        // What each of its values holds, as the engines' child tables get it.
        member("valueFields", &Field::valueFields, {.shownWhen = [](const Field& f) { return f.isComplex(); }, .wire = 12}),
    };
}

constexpr auto membersOf(std::type_identity<Index>)
{
    return std::tuple{
        member("name", &Index::name),         member("fields", &Index::fields),
        member("primary", &Index::primary),   member("unique", &Index::unique),
        member("required", &Index::required), member("ignoreNulls", &Index::ignoreNulls),
        member("foreign", &Index::foreign),
    };
}

constexpr auto membersOf(std::type_identity<RelationField>)
{
    return std::tuple{member("name", &RelationField::name), member("foreignName", &RelationField::foreignName)};
}

constexpr auto membersOf(std::type_identity<Relation>)
{
    return std::tuple{
        member("name", &Relation::name),
        member("table", &Relation::table),
        member("foreignTable", &Relation::foreignTable),
        member("attributes", &Relation::attributes),
        member("fields", &Relation::fields),
    };
}

constexpr auto membersOf(std::type_identity<ObjectEntry>)
{
    return std::tuple{member("name", &ObjectEntry::name), member("tableType", &ObjectEntry::tableType),
                      member("attributes", &ObjectEntry::attributes)};
}

constexpr auto membersOf(std::type_identity<QueryDef>)
{
    return std::tuple{member("name", &QueryDef::name), member("sql", &QueryDef::sql), carried(&QueryDef::passThrough)};
}

// (The JSON never shows the file found or the connect string: it may hold
// a password.)
constexpr auto membersOf(std::type_identity<TableLink>)
{
    return std::tuple{carried(&TableLink::database), carried(&TableLink::foreignName), carried(&TableLink::file),
                      carried(&TableLink::connect)};
}

// valuesOfTable and valuesOfField are the scripts' own: never read, never
// carried.
constexpr auto membersOf(std::type_identity<TableDef>)
{
    return std::tuple{
        carried(&TableDef::name),    carried(&TableDef::error),          carried(&TableDef::link),
        carried(&TableDef::fields),  carried(&TableDef::indexes),        carried(&TableDef::validationRule),
        carried(&TableDef::validationText),
    };
}

constexpr auto membersOf(std::type_identity<LockedLinkedFile>)
{
    return std::tuple{carried(&LockedLinkedFile::path), carried(&LockedLinkedFile::passwordWrong)};
}

constexpr auto membersOf(std::type_identity<Snapshot>)
{
    return std::tuple{
        carried(&Snapshot::name),      carried(&Snapshot::collatingOrder), carried(&Snapshot::objects),
        carried(&Snapshot::tables),    carried(&Snapshot::queries),        carried(&Snapshot::filesRead),
        carried(&Snapshot::relations), carried(&Snapshot::damage),         carried(&Snapshot::lockedLinkedFiles),
    };
}

template <typename T>
concept HasMembers = requires { membersOf(std::type_identity<T>{}); };

template <HasMembers Object>
inline constexpr auto kMembers = membersOf(std::type_identity<Object>{});

template <HasMembers Object>
inline constexpr std::size_t kMemberCount = std::tuple_size_v<std::remove_cvref_t<decltype(kMembers<Object>)>>;

// The row at a place of the reader's answer.
template <HasMembers Object>
inline constexpr auto kWireOrder = [] {
    constexpr std::size_t n = kMemberCount<Object>;
    const std::array<int, n> wire = std::apply([](const auto&... row) { return std::array<int, n>{row.options.wire...}; },
                                               kMembers<Object>);
    std::array<std::size_t, n> order{};
    std::array<bool, n> taken{};
    for (std::size_t i = 0; i < n; ++i) {
        const bool own = wire[i] < 0;
        if (own != (wire[0] < 0) || (!own && (wire[i] >= int(n) || taken[std::size_t(wire[i])])))
            throw "the wire places are not each place once";
        const std::size_t place = own ? i : std::size_t(wire[i]);
        taken[place] = true;
        order[place] = i;
    }
    return order;
}();

// Whether the member at a place of the answer is a flag.
template <HasMembers Object>
inline constexpr auto kFlagAtPlace = [] {
    constexpr std::size_t n = kMemberCount<Object>;
    const std::array<bool, n> flag = std::apply(
        [](const auto&... row) {
            return std::array<bool, n>{std::is_same_v<typename std::remove_cvref_t<decltype(row)>::ValueType, bool>...};
        },
        kMembers<Object>);
    std::array<bool, n> atPlace{};
    for (std::size_t place = 0; place < n; ++place)
        atPlace[place] = flag[kWireOrder<Object>[place]];
    return atPlace;
}();

// From a place of the answer where a run of flags starts: how many there are
// (they fill one byte), 0 where the place is no such start.
template <HasMembers Object>
constexpr std::size_t flagRunAt(std::size_t place)
{
    const auto& flag = kFlagAtPlace<Object>;
    if (!flag[place] || (place > 0 && flag[place - 1]))
        return 0;
    std::size_t n = 0;
    while (place + n < flag.size() && flag[place + n])
        ++n;
    if (n > 8)
        throw "more flags in a row than a byte holds";
    return n;
}

template <typename T>
inline constexpr bool kIsList = false;
template <typename T>
inline constexpr bool kIsList<std::vector<T>> = true;

} // namespace kelvara::schema
