/*
 * Turns a snapshot or a failure into one framed run of bytes and back. Writer and Reader handle
 * the primitive forms, and the templates between them walk an object's member table at compile
 * time, so encoding and decoding follow the same wire order without a hand-written list of
 * members. Both ends must therefore be built from the same tables: a changed order or type changes
 * the format while the magic stays the same. Input that doesn't fit ends in Reader::fail, which
 * throws CodecError.
 */
#include "schema/snapshot_codec.h"

#include "schema/number_coding.h"
#include "schema/snapshot_members.h"

#include <algorithm>
#include <cstring>
#include <tuple>
#include <utility>

namespace kelvara::schema {
namespace {

constexpr std::string_view kMagic = "KWS1";
constexpr std::string_view kEndMagic = "END1";

enum ReplyKind : std::uint8_t { kReplySnapshot = 1, kReplyFailure = 2 };

// Writes through a cursor into a buffer that grows as needed: each piece
// checks its room once and then writes its bytes.
class Writer {
public:
    // The size is only a first guess, since room() grows the buffer later. The string is resized,
    // not just reserved, because bytes are written straight through at_.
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
        // putNumber is given no end to check against, so room for the longest number is made
        // beforehand, even if one byte turns out to be enough.
        room(kLongestNumber);
        at_ = putNumber(at_, v);
    }
    // Zigzag coding keeps small negative numbers short: -1 becomes 1 and 1 becomes 2. Values from
    // -64 to 63 fit in one byte.
    void number(std::int64_t v) { unsignedNumber(zigZag(v)); }
    void text(std::string_view s)
    {
        unsignedNumber(s.size());
        raw(s);
    }

    // Cuts off the unused tail and gives the buffer away. The writer is finished after this, as
    // its cursors no longer belong to its string.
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
        // Resizing may move the buffer, so the position is kept as an offset and both pointers are
        // set anew. Doubling keeps the copying low over many small writes; used + n covers a
        // single piece larger than that.
        const std::size_t used = static_cast<std::size_t>(at_ - out_.data());
        out_.resize(std::max(out_.size() * 2, used + n));
        at_ = out_.data() + used;
        end_ = out_.data() + out_.size();
    }

    std::string out_;
    char* at_;
    char* end_;
};

// A cursor over bytes it doesn't own: the input must outlive the reader and the views that raw()
// returns.
class Reader {
public:
    explicit Reader(std::string_view in) : at_(in.data()), end_(in.data() + in.size()) {}

    std::string_view raw(std::size_t n)
    {
        // Compared with what is left, not by moving the pointer first, so a huge claimed length
        // can't carry it past the input.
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
        // A number too large for an int means garbled input and is refused, not cut down to a
        // wrong value.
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
    // A count of items each at least minItemSize bytes long: a count the
    // remaining input can't hold is garbage (and would make us reserve
    // absurd amounts of memory).
    std::size_t count(std::size_t minItemSize)
    {
        const std::uint64_t n = unsignedNumber();
        // Division avoids the overflow that n * minItemSize could have. With 10 bytes left and
        // items of at least 4, a count of 2 passes and 3 fails. minItemSize must not be zero.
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

// An object's members in the answer's order, by its table
// (snapshot_members.h). The least each takes is a byte: a text its length,
// a number its first byte, a run of flags its byte, a list its count. That
// bounds the counts a garbled answer could claim.
template <typename Value>
constexpr std::size_t minSizeOf();

template <HasMembers Object, std::size_t place>
constexpr std::size_t minSizeAt()
{
    constexpr auto& row = std::get<kWireOrder<Object>[place]>(kMembers<Object>);
    using Value = typename std::remove_cvref_t<decltype(row)>::ValueType;
    // The first flag of a run stands for the whole run's byte; flagRunAt gives 0 for the others,
    // which add nothing.
    if constexpr (std::is_same_v<Value, bool>)
        return flagRunAt<Object>(place) != 0 ? 1 : 0;
    else
        return minSizeOf<Value>();
}

template <HasMembers Object>
constexpr std::size_t kMinSize = []<std::size_t... place>(std::index_sequence<place...>) {
    return (minSizeAt<Object, place>() + ...);
}(std::make_index_sequence<kMemberCount<Object>>{});

// A list counts as its one count byte, whatever its items are. That also ends the recursion for
// Field, which holds a list of Fields.
template <typename Value>
constexpr std::size_t minSizeOf()
{
    if constexpr (HasMembers<Value>)
        return kMinSize<Value>;
    else
        return 1;
}

// Declared ahead because values, lists and objects call one another: an object writes its values,
// and a value may be a list of objects.
template <HasMembers Object>
void writeObject(Writer& w, const Object& o);
template <typename List>
void writeList(Writer& w, const List& items);

// Inlined, so that a text or a number costs what it costs written out by
// hand; an object is a call.
template <typename Value>
[[gnu::always_inline]] inline void writeValue(Writer& w, const Value& v)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        w.text(v);
    } else if constexpr (std::is_same_v<Value, int> || std::is_same_v<Value, std::int64_t>) {
        w.number(v);
    } else if constexpr (kIsList<Value>) {
        writeList(w, v);
    } else {
        // Whatever is left must be an object with a member table; a member of another type, such
        // as a double, doesn't compile until it gets a branch here and in readValue.
        writeObject(w, v);
    }
}

template <typename List>
[[gnu::always_inline]] inline void writeList(Writer& w, const List& items)
{
    w.unsignedNumber(items.size());
    for (const auto& item : items)
        writeValue(w, item);
}

// The byte of the run of flags from place: bit 0 the first.
template <HasMembers Object, std::size_t place, std::size_t... k>
std::uint8_t flagBits(const Object& o, std::index_sequence<k...>)
{
    // Flags true, false, true give 1 | 0 | 4 = 5. The result is a single byte, so a run can hold
    // at most eight flags.
    return static_cast<std::uint8_t>(
        ((o.*std::get<kWireOrder<Object>[place + k]>(kMembers<Object>).member ? 1u << k : 0u) | ...));
}

template <HasMembers Object, std::size_t place>
[[gnu::always_inline]] inline void writeAt(Writer& w, const Object& o)
{
    constexpr auto& row = std::get<kWireOrder<Object>[place]>(kMembers<Object>);
    using Value = typename std::remove_cvref_t<decltype(row)>::ValueType;
    // A flag that isn't the first of its run writes nothing, since its bit is already in the byte
    // written at the run's start.
    if constexpr (!std::is_same_v<Value, bool>)
        writeValue(w, o.*row.member);
    else if constexpr (constexpr std::size_t run = flagRunAt<Object>(place); run != 0)
        w.byte(flagBits<Object, place>(o, std::make_index_sequence<run>{}));
}

template <HasMembers Object>
void writeObject(Writer& w, const Object& o)
{
    // The comma fold runs from left to right, so the bytes come out in wire order. readObject uses
    // the same fold to take them in again.
    [&]<std::size_t... place>(std::index_sequence<place...>) {
        (writeAt<Object, place>(w, o), ...);
    }(std::make_index_sequence<kMemberCount<Object>>{});
}

template <HasMembers Object>
void readObject(Reader& r, Object& o, bool nested = false);

// A list of the object's own kind (a complex field's value fields) holds
// plain items: one level only.
template <typename Value, typename Owner>
void readValue(Reader& r, Value& v, bool nested)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        r.textInto(v);
    } else if constexpr (std::is_same_v<Value, int>) {
        v = r.smallNumber();
    } else if constexpr (std::is_same_v<Value, std::int64_t>) {
        v = r.number();
    } else if constexpr (kIsList<Value>) {
        using Item = typename Value::value_type;
        // count() has bounded the number by the remaining input before any memory is taken for the
        // items.
        v.resize(r.count(minSizeOf<Item>()));
        constexpr bool ownKind = std::is_same_v<Item, Owner>;
        // A Field in a table is read with nested false, so its valueFields may have items. Those
        // are read with nested true, and a non-empty list within them fails. This bounds the
        // recursion for garbled input; the writer has no such check, so deeper nesting would be
        // written but refused here.
        if (ownKind && nested && !v.empty())
            Reader::fail();
        for (auto& item : v)
            readValue<Item, Owner>(r, item, ownKind);
    } else {
        readObject(r, v, nested);
    }
}

template <HasMembers Object, std::size_t place, std::size_t... k>
void setFlags(Object& o, std::uint8_t bits, std::index_sequence<k...>)
{
    ((o.*std::get<kWireOrder<Object>[place + k]>(kMembers<Object>).member = (bits >> k) & 1), ...);
}

template <HasMembers Object, std::size_t place>
void readAt(Reader& r, Object& o, bool nested)
{
    constexpr auto& row = std::get<kWireOrder<Object>[place]>(kMembers<Object>);
    using Value = typename std::remove_cvref_t<decltype(row)>::ValueType;
    if constexpr (!std::is_same_v<Value, bool>) {
        readValue<Value, Object>(r, o.*row.member, nested);
    } else if constexpr (constexpr std::size_t run = flagRunAt<Object>(place); run != 0) {
        const std::uint8_t bits = r.byte();
        // Bits above the run belong to no flag. For a run of three, 5 passes and 8 fails, since 8
        // >> 3 is 1.
        if (bits >> run)
            Reader::fail();
        setFlags<Object, place>(o, bits, std::make_index_sequence<run>{});
    }
}

template <HasMembers Object>
void readObject(Reader& r, Object& o, bool nested)
{
    [&]<std::size_t... place>(std::index_sequence<place...>) {
        (readAt<Object, place>(r, o, nested), ...);
    }(std::make_index_sequence<kMemberCount<Object>>{});
}

// A guess at the bytes an object takes, for the answer's first buffer: its
// texts, and about what its numbers, flags and counts take.
template <typename Value>
constexpr std::size_t kFixedGuess = std::is_same_v<Value, std::int64_t> ? 2 : 1;

// For an object the guess is the sum over its members. Each flag counts as a byte although runs
// share one, so flags are guessed on the high side.
template <HasMembers Object>
constexpr std::size_t kFixedGuess<Object> =
    std::apply([](const auto&... row) { return (kFixedGuess<typename std::remove_cvref_t<decltype(row)>::ValueType> + ...); },
               kMembers<Object>);

// Counts only what varies: the bytes of texts and, for each list item, its fixed guess as well. A
// list of "abc" and "de" gives (1 + 3) + (1 + 2) = 7. Numbers give 0 here because kFixedGuess has
// counted them. A low guess costs only a larger buffer later.
template <typename Value>
std::size_t guessedSize(const Value& v)
{
    if constexpr (std::is_same_v<Value, std::string>) {
        return v.size();
    } else if constexpr (kIsList<Value>) {
        std::size_t n = 0;
        for (const auto& item : v)
            n += kFixedGuess<typename Value::value_type> + guessedSize(item);
        return n;
    } else if constexpr (HasMembers<Value>) {
        return std::apply([&](const auto&... row) { return (guessedSize(v.*row.member) + ...); }, kMembers<Value>);
    } else {
        return 0;
    }
}

} // namespace

std::string encodeSnapshotReply(const Snapshot& s)
{
    // guessedSize leaves out the outermost object's fixed part, so it is added here; 64 leaves
    // room for the frame and some longer numbers.
    Writer w(64 + kFixedGuess<Snapshot> + guessedSize(s));
    w.raw(kMagic);
    w.byte(kReplySnapshot);
    writeObject(w, s);
    w.raw(kEndMagic);
    return w.take();
}

// The failure must be a real reason: ReaderFailure::None would be written as 0, which decodeReply
// refuses.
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
        // The range check comes before the cast, so no value without an enumerator gets through.
        // It relies on the enumerators being consecutive and on kLastReaderFailure naming the last
        // one.
        if (failure == 0 || failure > static_cast<std::uint8_t>(kLastReaderFailure))
            Reader::fail();
        reply.failure = static_cast<ReaderFailure>(failure);
        reply.detail = r.text();
    } else if (kind == kReplySnapshot) {
        // The failure stays None, which tells the caller that the snapshot is the answer.
        readObject(r, reply.snapshot);
    } else {
        Reader::fail();
    }
    // A reply cut short fails in raw() or on the end magic, and bytes after the end magic are
    // refused too.
    if (r.raw(kEndMagic.size()) != kEndMagic || !r.atEnd())
        Reader::fail();
    return reply;
}

} // namespace kelvara::schema
