#include "schema/snapshot_json.h"

#include "schema/snapshot_members.h"
#include "support/text_coding.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <tuple>
#include <utility>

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

template <HasMembers Object, std::size_t from = 0>
std::size_t textsRoom(const Object& o);

// The room of a member's texts (those of an object in it too; a list's
// items take theirs one by one).
template <typename Value>
std::size_t textRoom(const Value& v)
{
    if constexpr (std::is_same_v<Value, std::string>)
        return JsonText::stringRoom(v);
    else if constexpr (HasMembers<Value>)
        return textsRoom(v);
    else
        return 0;
}

// The room of an object's texts, from its row `from` on.
template <HasMembers Object, std::size_t from>
std::size_t textsRoom(const Object& o)
{
    return [&]<std::size_t... i>(std::index_sequence<i...>) -> std::size_t {
        return (textRoom(o.*std::get<from + i>(kMembers<Object>).member) + ... + 0);
    }(std::make_index_sequence<kMemberCount<Object> - from>{});
}

// `{"key": ` before the first member, `, "key": ` before the others.
template <HasMembers Object, std::size_t i>
constexpr auto kKeyText = [] {
    constexpr std::string_view before = i == 0 ? "{\"" : ", \"";
    constexpr std::string_view key = std::get<i>(kMembers<Object>).key;
    constexpr std::string_view after = "\": ";
    std::array<char, before.size() + key.size() + after.size()> text{};
    std::copy(after.begin(), after.end(), std::copy(key.begin(), key.end(), std::copy(before.begin(), before.end(), text.begin())));
    return text;
}();

template <HasMembers Object>
void writeObject(JsonText& out, const Object& o);

// A list of objects: [a, b].
template <typename List>
void writeItems(JsonText& out, const List& items)
{
    out.text("[");
    bool first = true;
    for (const auto& item : items) {
        out.room(kItemRoom);
        if (!first)
            out.text(", ");
        writeObject(out, item);
        first = false;
    }
    out.room(kItemRoom);
    out.text("]");
}

template <HasMembers Object, std::size_t i>
[[gnu::always_inline]] inline void writeMember(JsonText& out, const Object& o)
{
    constexpr auto& row = std::get<i>(kMembers<Object>);
    using Value = typename std::remove_cvref_t<decltype(row)>::ValueType;
    static_assert(i != 0 || (row.key != nullptr && row.options.shownWhen == nullptr), "the first member is always shown");
    if constexpr (row.key != nullptr) {
        if constexpr (row.options.shownWhen != nullptr) {
            if (!row.options.shownWhen(o))
                return;
        }
        if constexpr (kIsList<Value>)
            out.room(kItemRoom);
        constexpr auto& key = kKeyText<Object, i>;
        out.text(std::string_view(key.data(), key.size()));
        const Value& v = o.*row.member;
        if constexpr (std::is_same_v<Value, std::string>) {
            out.string(v);
        } else if constexpr (std::is_same_v<Value, bool>) {
            out.boolean(v);
        } else if constexpr (std::is_same_v<Value, int> || std::is_same_v<Value, std::int64_t>) {
            out.number(v);
        } else {
            static_assert(kIsList<Value>, "a member the JSON shows is a text, a number, a flag or a list");
            writeItems(out, v);
            // What comes after it needs its room again.
            out.room(kItemRoom + textsRoom<Object, i + 1>(o));
        }
    }
}

// An object on one line, its members in the table's order.
template <HasMembers Object>
void writeObject(JsonText& out, const Object& o)
{
    out.room(kItemRoom + textsRoom(o));
    [&]<std::size_t... i>(std::index_sequence<i...>) {
        (writeMember<Object, i>(out, o), ...);
    }(std::make_index_sequence<kMemberCount<Object>>{});
    out.text("}");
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
    writeList(out, s.objects, "   ", [&](const ObjectEntry& o) { writeObject(out, o); });
    out.room(kItemRoom);
    out.text(",\n \"tables\": ");
    writeList(out, s.tables, "   ", [&](const TableDef& t) {
        out.room(kItemRoom + textsRoom(t));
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
            writeList(out, t.fields, "      ", [&](const Field& f) { writeObject(out, f); });
            out.room(kItemRoom);
            out.text(",\n    \"indexes\": ");
            writeList(out, t.indexes, "      ", [&](const Index& k) { writeObject(out, k); });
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
    writeList(out, s.queries, "   ", [&](const QueryDef& q) { writeObject(out, q); });
    out.room(kItemRoom);
    out.text(",\n \"relations\": ");
    writeList(out, s.relations, "   ", [&](const Relation& r) { writeObject(out, r); });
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

std::string fieldToJson(const Field& field)
{
    JsonText out(kItemRoom);
    writeObject(out, field);
    return out.take();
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
