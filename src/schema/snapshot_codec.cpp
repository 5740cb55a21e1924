#include "schema/snapshot_codec.h"

#include "schema/number_coding.h"

#include <algorithm>
#include <cstring>

namespace kelvara::schema {
namespace {

constexpr std::string_view kMagic = "KWS1";
constexpr std::string_view kEndMagic = "END1";

enum ReplyKind : std::uint8_t { kReplySnapshot = 1, kReplyFailure = 2 };

// Writes through a cursor into a buffer that grows as needed: each piece
// checks its room once and then writes its bytes.
class Writer {
public:
    explicit Writer(std::size_t reserve)
    {
        out_.resize(std::max<std::size_t>(reserve, 64));
        at_ = out_.data();
        end_ = at_ + out_.size();
    }

    void raw(std::string_view bytes)
    {
        room(bytes.size());
        std::memcpy(at_, bytes.data(), bytes.size());
        at_ += bytes.size();
    }
    void byte(std::uint8_t b)
    {
        room(1);
        *at_++ = static_cast<char>(b);
    }

    void unsignedNumber(std::uint64_t v)
    {
        room(kLongestNumber);
        at_ = putNumber(at_, v);
    }
    void number(std::int64_t v) { unsignedNumber(zigZag(v)); }
    void text(std::string_view s)
    {
        unsignedNumber(s.size());
        raw(s);
    }
    void flag(bool b) { byte(b ? 1 : 0); }

    std::string take()
    {
        out_.resize(static_cast<std::size_t>(at_ - out_.data()));
        return std::move(out_);
    }

private:

    void room(std::size_t n)
    {
        if (static_cast<std::size_t>(end_ - at_) >= n)
            return;
        const std::size_t used = static_cast<std::size_t>(at_ - out_.data());
        out_.resize(std::max(out_.size() * 2, used + n));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    std::string out_;
    char* at_;
    char* end_;
};

class Reader {
public:
    explicit Reader(std::string_view in) : at_(in.data()), end_(in.data() + in.size()) {}

    std::string_view raw(std::size_t n)
    {
        if (n > left())
            fail();
        const std::string_view s(at_, n);
        at_ += n;
        return s;
    }
    std::uint8_t byte()
    {
        if (at_ == end_)
            fail();
        return static_cast<std::uint8_t>(*at_++);
    }

    std::uint64_t unsignedNumber()
    {
        // Most numbers take one byte.
        if (at_ != end_ && !(static_cast<std::uint8_t>(*at_) & 0x80))
            return static_cast<std::uint8_t>(*at_++);
        std::uint64_t v = 0;
        if (!takeNumber(at_, end_, v))
            fail();
        return v;
    }
    std::int64_t number() { return unZigZag(unsignedNumber()); }
    int smallNumber()
    {
        const std::int64_t v = number();
        if (v < INT32_MIN || v > INT32_MAX)
            fail();
        return static_cast<int>(v);
    }
    std::string text() { return std::string(raw(unsignedNumber())); }
    void textInto(std::string& target)
    {
        const std::string_view s = raw(unsignedNumber());
        if (s.empty()) // most defaults, rules and texts: nothing to copy
            target.clear();
        else
            target.assign(s.data(), s.size());
    }
    bool flag()
    {
        const std::uint8_t b = byte();
        if (b > 1)
            fail();
        return b == 1;
    }
    // A count of items each at least minItemSize bytes long: a count the
    // remaining input can't hold is garbage (and would make us reserve
    // absurd amounts of memory).
    std::size_t count(std::size_t minItemSize)
    {
        const std::uint64_t n = unsignedNumber();
        if (n > left() / minItemSize)
            fail();
        return static_cast<std::size_t>(n);
    }
    bool atEnd() const { return at_ == end_; }

    [[noreturn]] static void fail() { throw CodecError("the schema reader's answer is incomplete or garbled"); }

private:
    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }

    const char* at_;
    const char* end_;
};

void writeField(Writer& w, const Field& f)
{
    w.text(f.name);
    w.number(f.type);
    w.number(f.size);
    w.number(f.attributes);
    w.byte(static_cast<std::uint8_t>((f.required ? 1 : 0) | (f.allowZeroLength ? 2 : 0)));
    w.text(f.defaultValue);
    w.text(f.validationRule);
    w.text(f.validationText);
    w.text(f.expression);
    w.number(f.precision);
    w.number(f.scale);
    w.unsignedNumber(f.valueFields.size());
    for (const auto& value : f.valueFields)
        writeField(w, value);
}

constexpr std::size_t kMinFieldSize = 12; // name, 3 numbers, flags, 4 texts, precision, scale, count

// A complex field's value fields are plain fields: one level only.
void readField(Reader& r, Field& f, bool valueField = false)
{
    r.textInto(f.name);
    f.type = r.smallNumber();
    f.size = r.number();
    f.attributes = r.number();
    const std::uint8_t bits = r.byte();
    if (bits > 3)
        Reader::fail();
    f.required = bits & 1;
    f.allowZeroLength = bits & 2;
    r.textInto(f.defaultValue);
    r.textInto(f.validationRule);
    r.textInto(f.validationText);
    r.textInto(f.expression);
    f.precision = r.smallNumber();
    f.scale = r.smallNumber();
    f.valueFields.resize(r.count(kMinFieldSize));
    if (valueField && !f.valueFields.empty())
        Reader::fail();
    for (auto& value : f.valueFields)
        readField(r, value, true);
}

void writeIndex(Writer& w, const Index& k)
{
    w.text(k.name);
    w.text(k.fields);
    w.byte(static_cast<std::uint8_t>((k.primary ? 1 : 0) | (k.unique ? 2 : 0) | (k.required ? 4 : 0) |
                                     (k.ignoreNulls ? 8 : 0) | (k.foreign ? 16 : 0)));
}

void readIndex(Reader& r, Index& k)
{
    r.textInto(k.name);
    r.textInto(k.fields);
    const std::uint8_t bits = r.byte();
    if (bits > 31)
        Reader::fail();
    k.primary = bits & 1;
    k.unique = bits & 2;
    k.required = bits & 4;
    k.ignoreNulls = bits & 8;
    k.foreign = bits & 16;
}

void writeRelation(Writer& w, const Relation& r)
{
    w.text(r.name);
    w.text(r.table);
    w.text(r.foreignTable);
    w.number(r.attributes);
    w.unsignedNumber(r.fields.size());
    for (const auto& f : r.fields) {
        w.text(f.name);
        w.text(f.foreignName);
    }
}

// The fewest bytes each kind of item takes (every text empty, every number
// small), which bounds the counts a garbled answer could claim.
constexpr std::size_t kMinObjectSize = 3;   // name, type, attributes
constexpr std::size_t kMinTableSize = 10;   // name, error, the link's four texts, two counts, rule, rule text
constexpr std::size_t kMinIndexSize = 3;    // name, fields, flags
constexpr std::size_t kMinQuerySize = 3;    // name, text, pass-through
constexpr std::size_t kMinRelationSize = 5; // 3 names, attributes, count
constexpr std::size_t kMinPairSize = 2;     // 2 names
constexpr std::size_t kMinLockedSize = 2;   // path, refused

void readRelation(Reader& r, Relation& relation)
{
    r.textInto(relation.name);
    r.textInto(relation.table);
    r.textInto(relation.foreignTable);
    relation.attributes = r.number();
    relation.fields.resize(r.count(kMinPairSize));
    for (auto& f : relation.fields) {
        r.textInto(f.name);
        r.textInto(f.foreignName);
    }
}

std::size_t estimatedSize(const Snapshot& s)
{
    std::size_t n = 64 + s.name.size();
    for (const auto& o : s.objects)
        n += o.name.size() + 8;
    for (const auto& t : s.tables) {
        n += t.name.size() + t.error.size() + t.validationRule.size() + t.validationText.size() +
             t.link.database.size() + t.link.foreignName.size() + t.link.file.size() + t.link.connect.size() + 12;
        for (const auto& f : t.fields) {
            n += f.name.size() + f.defaultValue.size() + f.validationRule.size() + f.validationText.size() +
                 f.expression.size() + 13;
            for (const auto& v : f.valueFields)
                n += v.name.size() + v.defaultValue.size() + v.validationRule.size() + v.validationText.size() +
                     v.expression.size() + 13;
        }
        for (const auto& k : t.indexes)
            n += k.name.size() + k.fields.size() + 4;
    }
    for (const auto& q : s.queries)
        n += q.name.size() + q.sql.size() + 9;
    for (const auto& path : s.filesRead)
        n += path.size() + 2;
    for (const auto& note : s.damage)
        n += note.size() + 2;
    for (const auto& locked : s.lockedLinkedFiles)
        n += locked.path.size() + 3;
    for (const auto& r : s.relations) {
        n += r.name.size() + r.table.size() + r.foreignTable.size() + 12;
        for (const auto& f : r.fields)
            n += f.name.size() + f.foreignName.size() + 2;
    }
    return n;
}

} // namespace

std::string encodeSnapshotReply(const Snapshot& s)
{
    Writer w(estimatedSize(s));
    w.raw(kMagic);
    w.byte(kReplySnapshot);
    w.text(s.name);
    w.number(s.collatingOrder);
    w.unsignedNumber(s.objects.size());
    for (const auto& o : s.objects) {
        w.text(o.name);
        w.number(o.tableType);
        w.number(o.attributes);
    }
    w.unsignedNumber(s.tables.size());
    for (const auto& t : s.tables) {
        w.text(t.name);
        w.text(t.error);
        w.text(t.link.database);
        w.text(t.link.foreignName);
        w.text(t.link.file);
        w.text(t.link.connect);
        w.unsignedNumber(t.fields.size());
        for (const auto& f : t.fields)
            writeField(w, f);
        w.unsignedNumber(t.indexes.size());
        for (const auto& k : t.indexes)
            writeIndex(w, k);
        w.text(t.validationRule);
        w.text(t.validationText);
    }
    w.unsignedNumber(s.queries.size());
    for (const auto& q : s.queries) {
        w.text(q.name);
        w.text(q.sql);
        w.flag(q.passThrough);
    }
    w.unsignedNumber(s.filesRead.size());
    for (const auto& path : s.filesRead)
        w.text(path);
    w.unsignedNumber(s.relations.size());
    for (const auto& r : s.relations)
        writeRelation(w, r);
    w.unsignedNumber(s.damage.size());
    for (const auto& note : s.damage)
        w.text(note);
    w.unsignedNumber(s.lockedLinkedFiles.size());
    for (const auto& locked : s.lockedLinkedFiles) {
        w.text(locked.path);
        w.byte(locked.passwordWrong ? 1 : 0);
    }
    w.raw(kEndMagic);
    return w.take();
}

std::string encodeFailureReply(ReaderFailure failure, std::string_view detail)
{
    Writer w(16 + detail.size());
    w.raw(kMagic);
    w.byte(kReplyFailure);
    w.byte(static_cast<std::uint8_t>(failure));
    w.text(detail);
    w.raw(kEndMagic);
    return w.take();
}

ReaderReply decodeReply(std::string_view bytes)
{
    Reader r(bytes);
    if (r.raw(kMagic.size()) != kMagic)
        Reader::fail();
    ReaderReply reply;
    const std::uint8_t kind = r.byte();
    if (kind == kReplyFailure) {
        const std::uint8_t failure = r.byte();
        if (failure == 0 || failure > static_cast<std::uint8_t>(kLastReaderFailure))
            Reader::fail();
        reply.failure = static_cast<ReaderFailure>(failure);
        reply.detail = r.text();
    } else if (kind == kReplySnapshot) {
        Snapshot& s = reply.snapshot;
        s.name = r.text();
        s.collatingOrder = r.number();
        s.objects.resize(r.count(kMinObjectSize));
        for (auto& o : s.objects) {
            o.name = r.text();
            o.tableType = r.smallNumber();
            o.attributes = r.number();
        }
        s.tables.resize(r.count(kMinTableSize));
        for (auto& t : s.tables) {
            t.name = r.text();
            t.error = r.text();
            t.link.database = r.text();
            t.link.foreignName = r.text();
            t.link.file = r.text();
            t.link.connect = r.text();
            t.fields.resize(r.count(kMinFieldSize));
            for (auto& f : t.fields)
                readField(r, f);
            t.indexes.resize(r.count(kMinIndexSize));
            for (auto& k : t.indexes)
                readIndex(r, k);
            r.textInto(t.validationRule);
            r.textInto(t.validationText);
        }
        s.queries.resize(r.count(kMinQuerySize));
        for (auto& q : s.queries) {
            q.name = r.text();
            q.sql = r.text();
            q.passThrough = r.flag();
        }
        s.filesRead.resize(r.count(1));
        for (auto& path : s.filesRead)
            path = r.text();
        s.relations.resize(r.count(kMinRelationSize));
        for (auto& relation : s.relations)
            readRelation(r, relation);
        s.damage.resize(r.count(1));
        for (auto& note : s.damage)
            r.textInto(note);
        s.lockedLinkedFiles.resize(r.count(kMinLockedSize));
        for (auto& locked : s.lockedLinkedFiles) {
            r.textInto(locked.path);
            const std::uint8_t wrong = r.byte();
            if (wrong > 1)
                Reader::fail();
            locked.passwordWrong = wrong == 1;
        }
    } else {
        Reader::fail();
    }
    if (r.raw(kEndMagic.size()) != kEndMagic || !r.atEnd())
        Reader::fail();
    return reply;
}

} // namespace kelvara::schema
