#include "schema/snapshot_json.h"

#include "support/text_coding.h"

#include <charconv>

namespace kelvara::schema {
namespace {

void appendNumber(std::string& out, std::int64_t v)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, v).ptr;
    out.append(digits, static_cast<std::size_t>(end - digits));
}

void appendBool(std::string& out, bool b) { out += b ? "true" : "false"; }

// "key": with the comma before it unless it is the first.
void key(std::string& out, std::string_view name, bool first = false)
{
    if (!first)
        out.append(", ", 2);
    out += '"';
    out.append(name);
    out.append("\": ", 3);
}

void appendField(std::string& out, const Field& f)
{
    out += '{';
    key(out, "name", true);
    appendJsonString(out, f.name);
    key(out, "type");
    appendNumber(out, f.type);
    key(out, "size");
    appendNumber(out, f.size);
    if (f.type == dbDecimal) {
        key(out, "precision");
        appendNumber(out, f.precision);
        key(out, "scale");
        appendNumber(out, f.scale);
    }
    key(out, "attributes");
    appendNumber(out, f.attributes);
    key(out, "required");
    appendBool(out, f.required);
    key(out, "allowZeroLength");
    appendBool(out, f.allowZeroLength);
    key(out, "defaultValue");
    appendJsonString(out, f.defaultValue);
    key(out, "validationRule");
    appendJsonString(out, f.validationRule);
    key(out, "validationText");
    appendJsonString(out, f.validationText);
    out += '}';
}

void appendIndex(std::string& out, const Index& k)
{
    out += '{';
    key(out, "name", true);
    appendJsonString(out, k.name);
    key(out, "fields");
    appendJsonString(out, k.fields);
    key(out, "primary");
    appendBool(out, k.primary);
    key(out, "unique");
    appendBool(out, k.unique);
    key(out, "required");
    appendBool(out, k.required);
    key(out, "ignoreNulls");
    appendBool(out, k.ignoreNulls);
    key(out, "foreign");
    appendBool(out, k.foreign);
    out += '}';
}

void appendRelation(std::string& out, const Relation& r)
{
    out += '{';
    key(out, "name", true);
    appendJsonString(out, r.name);
    key(out, "table");
    appendJsonString(out, r.table);
    key(out, "foreignTable");
    appendJsonString(out, r.foreignTable);
    key(out, "attributes");
    appendNumber(out, r.attributes);
    key(out, "fields");
    out += '[';
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        if (i != 0)
            out.append(", ", 2);
        out += '{';
        key(out, "name", true);
        appendJsonString(out, r.fields[i].name);
        key(out, "foreignName");
        appendJsonString(out, r.fields[i].foreignName);
        out += '}';
    }
    out += "]}";
}

template <typename Items, typename Write>
void appendList(std::string& out, const Items& items, const char* indent, Write write)
{
    out += '[';
    bool first = true;
    for (const auto& item : items) {
        out += first ? "\n" : ",\n";
        out += indent;
        write(item);
        first = false;
    }
    if (!first) {
        out += '\n';
        out.append(indent, std::char_traits<char>::length(indent) - 2);
    }
    out += ']';
}

} // namespace

void appendJsonString(std::string& out, std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    out += '"';
    std::size_t i = 0;
    while (i < s.size()) {
        // Copy the run of characters that need nothing done in one go.
        std::size_t run = i;
        while (run < s.size()) {
            const auto c = static_cast<unsigned char>(s[run]);
            if (c < 0x20 || c == '"' || c == '\\' || c >= 0x7F)
                break;
            ++run;
        }
        out.append(s.data() + i, run - i);
        i = run;
        if (i == s.size())
            break;
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            if (const std::size_t n = support::wellFormedUtf8Length(s, i)) {
                out.append(s.data() + i, n);
                i += n;
            } else { // a stray byte: its Latin-1 character
                support::appendUtf8(out, c);
                ++i;
            }
            continue;
        }
        switch (c) {
        case '"': out.append("\\\"", 2); break;
        case '\\': out.append("\\\\", 2); break;
        case '\n': out.append("\\n", 2); break;
        case '\r': out.append("\\r", 2); break;
        case '\t': out.append("\\t", 2); break;
        case '\b': out.append("\\b", 2); break;
        case '\f': out.append("\\f", 2); break;
        default: {
            const char escape[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
            out.append(escape, 6);
        }
        }
        ++i;
    }
    out += '"';
}

std::string snapshotToJson(const Snapshot& s)
{
    std::string out;
    std::size_t estimate = 256;
    for (const auto& t : s.tables)
        estimate += 64 + t.fields.size() * 220 + t.indexes.size() * 140;
    for (const auto& q : s.queries)
        estimate += 32 + q.sql.size() * 2;
    out.reserve(estimate + s.objects.size() * 80);

    out += "{\n ";
    key(out, "name", true);
    appendJsonString(out, s.name);
    out += ",\n ";
    key(out, "collatingOrder", true);
    appendNumber(out, s.collatingOrder);
    out += ",\n ";
    key(out, "objects", true);
    appendList(out, s.objects, "   ", [&](const ObjectEntry& o) {
        out += '{';
        key(out, "name", true);
        appendJsonString(out, o.name);
        key(out, "tableType");
        appendNumber(out, o.tableType);
        key(out, "attributes");
        appendNumber(out, o.attributes);
        out += '}';
    });
    out += ",\n ";
    key(out, "tables", true);
    appendList(out, s.tables, "   ", [&](const TableDef& t) {
        out += '{';
        key(out, "name", true);
        appendJsonString(out, t.name);
        if (t.readFailed()) {
            key(out, "error");
            appendJsonString(out, t.error);
        } else {
            out += ",\n    ";
            key(out, "fields", true);
            appendList(out, t.fields, "      ", [&](const Field& f) { appendField(out, f); });
            out += ",\n    ";
            key(out, "indexes", true);
            appendList(out, t.indexes, "      ", [&](const Index& k) { appendIndex(out, k); });
        }
        out += '}';
    });
    out += ",\n ";
    key(out, "damage", true);
    appendList(out, s.damage, "   ", [&](const std::string& note) { appendJsonString(out, note); });
    out += ",\n ";
    key(out, "queries", true);
    appendList(out, s.queries, "   ", [&](const QueryDef& q) {
        out += '{';
        key(out, "name", true);
        appendJsonString(out, q.name);
        key(out, "sql");
        appendJsonString(out, q.sql);
        out += '}';
    });
    out += ",\n ";
    key(out, "relations", true);
    appendList(out, s.relations, "   ", [&](const Relation& r) { appendRelation(out, r); });
    out += "\n}\n";
    return out;
}

} // namespace kelvara::schema
