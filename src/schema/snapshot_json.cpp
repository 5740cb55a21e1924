#include "schema/snapshot_json.h"

#include "support/text_coding.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace kelvara::schema {
namespace {

// The JSON text goes into one buffer, written through a cursor: each item
// first makes room for the most it can take (fixed text, numbers, and six
// bytes for each byte of its strings, the longest escape), then writes its
// pieces without a check each. With a flush function the buffer is handed on
// whenever it would grow past a chunk, so that a large schema is never held
// whole; without one it grows and becomes the result.
class JsonText {
public:
    using Flush = bool (*)(void* context, std::string_view text);

    JsonText(std::size_t initial, Flush flush = nullptr, void* context = nullptr)
        : flush_(flush), context_(context)
    {
        buffer_.resize(initial);
        at_ = buffer_.data();
        end_ = at_ + buffer_.size();
    }

    // Room for n more bytes.
    void room(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - at_) < n)
            makeRoom(n);
    }
    static std::size_t stringRoom(std::string_view s) { return 2 + 6 * s.size(); }

    template <std::size_t N>
    void text(const char (&literal)[N])
    {
        std::memcpy(at_, literal, N - 1);
        at_ += N - 1;
    }
    void text(std::string_view s)
    {
        std::memcpy(at_, s.data(), s.size());
        at_ += s.size();
    }
    void number(std::int64_t v) { at_ = std::to_chars(at_, at_ + 24, v).ptr; }
    void boolean(bool b)
    {
        if (b)
            text("true");
        else
            text("false");
    }
    void string(std::string_view s);

    // The text written: the whole of it without a flush function, else what
    // is left after the last flush.
    std::string take()
    {
        buffer_.resize(static_cast<std::size_t>(at_ - buffer_.data()));
        return std::move(buffer_);
    }
    // Hands on what is left; false when a flush failed, now or before.
    bool finish()
    {
        flushNow();
        return ok_;
    }

private:
    void flushNow()
    {
        const std::size_t used = static_cast<std::size_t>(at_ - buffer_.data());
        if (used != 0 && ok_)
            ok_ = flush_(context_, std::string_view(buffer_.data(), used));
        at_ = buffer_.data();
    }

    void makeRoom(std::size_t n)
    {
        if (flush_)
            flushNow();
        const std::size_t used = static_cast<std::size_t>(at_ - buffer_.data());
        if (buffer_.size() - used < n) {
            buffer_.resize(std::max(buffer_.size() * 2, used + n));
            at_ = buffer_.data() + used;
            end_ = buffer_.data() + buffer_.size();
        }
    }

    std::string buffer_;
    char* at_;
    char* end_;
    Flush flush_;
    void* context_;
    bool ok_ = true;
};

// What a byte of a string takes: 0 copied as it is, else the escape's second
// character ('u' for \u00XX), or 1 for a byte of 0x80 and above.
constexpr auto kEscapes = [] {
    struct Table {
        unsigned char of[256] = {};
    } t;
    for (int c = 0; c < 0x20; ++c)
        t.of[c] = 'u';
    t.of[static_cast<unsigned char>('"')] = '"';
    t.of[static_cast<unsigned char>('\\')] = '\\';
    t.of[static_cast<unsigned char>('\n')] = 'n';
    t.of[static_cast<unsigned char>('\r')] = 'r';
    t.of[static_cast<unsigned char>('\t')] = 't';
    t.of[static_cast<unsigned char>('\b')] = 'b';
    t.of[static_cast<unsigned char>('\f')] = 'f';
    t.of[0x7F] = 'u';
    for (int c = 0x80; c < 0x100; ++c)
        t.of[c] = 1;
    return t;
}();

void JsonText::string(std::string_view s)
{
    static const char hex[] = "0123456789abcdef";
    *at_++ = '"';
    const char* p = s.data();
    const char* const end = p + s.size();
    while (p != end) {
        // Copy the run of characters that need nothing done in one go.
        const char* run = p;
        while (run != end && kEscapes.of[static_cast<unsigned char>(*run)] == 0)
            ++run;
        std::memcpy(at_, p, static_cast<std::size_t>(run - p));
        at_ += run - p;
        p = run;
        if (p == end)
            break;
        const auto c = static_cast<unsigned char>(*p);
        const unsigned char escape = kEscapes.of[c];
        if (escape == 1) {
            const std::size_t i = static_cast<std::size_t>(p - s.data());
            if (const std::size_t n = support::wellFormedUtf8Length(s, i)) {
                std::memcpy(at_, p, n);
                at_ += n;
                p += n;
            } else { // a stray byte: its Latin-1 character
                *at_++ = static_cast<char>(0xC0 | (c >> 6));
                *at_++ = static_cast<char>(0x80 | (c & 0x3F));
                ++p;
            }
            continue;
        }
        *at_++ = '\\';
        *at_++ = static_cast<char>(escape);
        if (escape == 'u') {
            *at_++ = '0';
            *at_++ = '0';
            *at_++ = hex[c >> 4];
            *at_++ = hex[c & 15];
        }
        ++p;
    }
    *at_++ = '"';
}

// Room for the fixed text and numbers of any one item below.
constexpr std::size_t kItemRoom = 320;

void writeField(JsonText& out, const Field& f)
{
    out.room(kItemRoom + JsonText::stringRoom(f.name) + JsonText::stringRoom(f.defaultValue) +
             JsonText::stringRoom(f.validationRule) + JsonText::stringRoom(f.validationText) +
             JsonText::stringRoom(f.expression));
    out.text("{\"name\": ");
    out.string(f.name);
    out.text(", \"type\": ");
    out.number(f.type);
    out.text(", \"size\": ");
    out.number(f.size);
    if (f.type == dbDecimal) {
        out.text(", \"precision\": ");
        out.number(f.precision);
        out.text(", \"scale\": ");
        out.number(f.scale);
    }
    out.text(", \"attributes\": ");
    out.number(f.attributes);
    out.text(", \"required\": ");
    out.boolean(f.required);
    out.text(", \"allowZeroLength\": ");
    out.boolean(f.allowZeroLength);
    out.text(", \"defaultValue\": ");
    out.string(f.defaultValue);
    out.text(", \"validationRule\": ");
    out.string(f.validationRule);
    out.text(", \"validationText\": ");
    out.string(f.validationText);
    if (!f.expression.empty()) {
        out.text(", \"expression\": ");
        out.string(f.expression);
    }
    if (f.isComplex()) {
        // What each of its values holds, as the engines' child tables get it.
        out.room(kItemRoom);
        out.text(", \"valueFields\": [");
        for (std::size_t i = 0; i < f.valueFields.size(); ++i) {
            out.room(kItemRoom);
            out.text(i == 0 ? "" : ", ");
            writeField(out, f.valueFields[i]);
        }
        out.room(kItemRoom);
        out.text("]");
    }
    out.text("}");
}

void writeIndex(JsonText& out, const Index& k)
{
    out.room(kItemRoom + JsonText::stringRoom(k.name) + JsonText::stringRoom(k.fields));
    out.text("{\"name\": ");
    out.string(k.name);
    out.text(", \"fields\": ");
    out.string(k.fields);
    out.text(", \"primary\": ");
    out.boolean(k.primary);
    out.text(", \"unique\": ");
    out.boolean(k.unique);
    out.text(", \"required\": ");
    out.boolean(k.required);
    out.text(", \"ignoreNulls\": ");
    out.boolean(k.ignoreNulls);
    out.text(", \"foreign\": ");
    out.boolean(k.foreign);
    out.text("}");
}

void writeRelation(JsonText& out, const Relation& r)
{
    out.room(kItemRoom + JsonText::stringRoom(r.name) + JsonText::stringRoom(r.table) +
             JsonText::stringRoom(r.foreignTable));
    out.text("{\"name\": ");
    out.string(r.name);
    out.text(", \"table\": ");
    out.string(r.table);
    out.text(", \"foreignTable\": ");
    out.string(r.foreignTable);
    out.text(", \"attributes\": ");
    out.number(r.attributes);
    out.text(", \"fields\": [");
    for (std::size_t i = 0; i < r.fields.size(); ++i) {
        out.room(kItemRoom + JsonText::stringRoom(r.fields[i].name) + JsonText::stringRoom(r.fields[i].foreignName));
        if (i != 0)
            out.text(", ");
        out.text("{\"name\": ");
        out.string(r.fields[i].name);
        out.text(", \"foreignName\": ");
        out.string(r.fields[i].foreignName);
        out.text("}");
    }
    out.room(2);
    out.text("]}");
}

// [ items, one a line after the indent ] with the closing bracket two
// columns further left than the items.
template <typename Items, typename Write>
void writeList(JsonText& out, const Items& items, std::string_view indent, Write write)
{
    out.room(1);
    out.text("[");
    bool first = true;
    for (const auto& item : items) {
        out.room(2 + indent.size());
        if (first)
            out.text("\n");
        else
            out.text(",\n");
        out.text(indent);
        write(item);
        first = false;
    }
    out.room(2 + indent.size());
    if (!first) {
        out.text("\n");
        out.text(indent.substr(2));
    }
    out.text("]");
}

void writeSnapshot(JsonText& out, const Snapshot& s)
{
    out.room(kItemRoom + JsonText::stringRoom(s.name));
    out.text("{\n \"name\": ");
    out.string(s.name);
    out.text(",\n \"collatingOrder\": ");
    out.number(s.collatingOrder);
    out.text(",\n \"objects\": ");
    writeList(out, s.objects, "   ", [&](const ObjectEntry& o) {
        out.room(kItemRoom + JsonText::stringRoom(o.name));
        out.text("{\"name\": ");
        out.string(o.name);
        out.text(", \"tableType\": ");
        out.number(o.tableType);
        out.text(", \"attributes\": ");
        out.number(o.attributes);
        out.text("}");
    });
    out.room(kItemRoom);
    out.text(",\n \"tables\": ");
    writeList(out, s.tables, "   ", [&](const TableDef& t) {
        out.room(kItemRoom + JsonText::stringRoom(t.name) + JsonText::stringRoom(t.error) +
                 JsonText::stringRoom(t.validationRule) + JsonText::stringRoom(t.validationText) +
                 JsonText::stringRoom(t.link.database) + JsonText::stringRoom(t.link.foreignName));
        out.text("{\"name\": ");
        out.string(t.name);
        if (t.isLinked()) {
            out.text(", \"link\": {\"database\": ");
            out.string(t.link.database);
            out.text(", \"foreignName\": ");
            out.string(t.link.foreignName);
            // (Never the connect string: it may hold a password.)
            if (t.link.isOdbc())
                out.text(", \"odbc\": true");
            out.text("}");
        }
        if (t.readFailed()) {
            out.text(", \"error\": ");
            out.string(t.error);
        } else {
            // The table's own rule, only where it has one.
            if (!t.validationRule.empty()) {
                out.text(", \"validationRule\": ");
                out.string(t.validationRule);
                out.text(", \"validationText\": ");
                out.string(t.validationText);
            }
            out.text(",\n    \"fields\": ");
            writeList(out, t.fields, "      ", [&](const Field& f) { writeField(out, f); });
            out.room(kItemRoom);
            out.text(",\n    \"indexes\": ");
            writeList(out, t.indexes, "      ", [&](const Index& k) { writeIndex(out, k); });
        }
        out.room(1);
        out.text("}");
    });
    out.room(kItemRoom);
    out.text(",\n \"damage\": ");
    writeList(out, s.damage, "   ", [&](const std::string& note) {
        out.room(JsonText::stringRoom(note));
        out.string(note);
    });
    out.room(kItemRoom);
    out.text(",\n \"queries\": ");
    writeList(out, s.queries, "   ", [&](const QueryDef& q) {
        out.room(kItemRoom + JsonText::stringRoom(q.name) + JsonText::stringRoom(q.sql));
        out.text("{\"name\": ");
        out.string(q.name);
        out.text(", \"sql\": ");
        out.string(q.sql);
        out.text("}");
    });
    out.room(kItemRoom);
    out.text(",\n \"relations\": ");
    writeList(out, s.relations, "   ", [&](const Relation& r) { writeRelation(out, r); });
    out.room(4);
    out.text("\n}\n");
}

// Twice the text of a typical schema line: the first guess at the size.
std::size_t estimatedSize(const Snapshot& s)
{
    std::size_t estimate = 256 + s.objects.size() * 80;
    for (const auto& t : s.tables)
        estimate += 64 + t.fields.size() * 220 + t.indexes.size() * 140;
    for (const auto& q : s.queries)
        estimate += 32 + q.sql.size() * 2;
    return estimate;
}

constexpr std::size_t kChunk = std::size_t(256) << 10;

} // namespace

void appendJsonString(std::string& out, std::string_view s)
{
    JsonText text(JsonText::stringRoom(s));
    text.string(s);
    out += text.take();
}

std::string snapshotToJson(const Snapshot& s)
{
    JsonText out(estimatedSize(s));
    writeSnapshot(out, s);
    return out.take();
}

bool writeSnapshotJson(const Snapshot& s, std::FILE* stream)
{
    const JsonText::Flush write = [](void* context, std::string_view text) {
        return std::fwrite(text.data(), 1, text.size(), static_cast<std::FILE*>(context)) == text.size();
    };
    JsonText out(std::min(kChunk, estimatedSize(s)) + kItemRoom, write, stream);
    writeSnapshot(out, s);
    return out.finish();
}

} // namespace kelvara::schema
