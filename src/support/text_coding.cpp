#include "support/text_coding.h"

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iconv.h>

namespace kelvara::support {
namespace {

bool isContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

// One iconv conversion descriptor, reset before every use.
class Iconv {
public:
    Iconv(const char* to, const char* from) : cd_(iconv_open(to, from)) {}
    ~Iconv()
    {
        if (available())
            iconv_close(cd_);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;

    bool available() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

    // Converts as much of in as it can into out (moving both on); false with
    // errno set where it stopped early.
    bool convert(const char*& in, std::size_t& inLeft, char*& out, std::size_t& outLeft)
    {
        char* from = const_cast<char*>(in);
        const bool done = iconv(cd_, &from, &inLeft, &out, &outLeft) != static_cast<std::size_t>(-1);
        in = from;
        return done;
    }
    void reset() { iconv(cd_, nullptr, nullptr, nullptr, nullptr); }

private:
    iconv_t cd_;
};

// Past the malformed or unmappable sequence at in: its lead byte and the
// continuation bytes that follow it.
std::size_t badSequenceLength(const char* in, std::size_t left)
{
    std::size_t n = 1;
    while (n < left && n < 4 && isContinuation(static_cast<unsigned char>(in[n])))
        ++n;
    return n;
}

// The characters Windows-1252 has between 0x80 and 0x9F; below them ASCII,
// above them Latin-1.
constexpr char32_t kWindows1252Extras[] = {
    0x20AC, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x017D, 0x2018,
    0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x017E, 0x0178,
};

} // namespace

bool isInWindows1252(char32_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return true;
    for (char32_t extra : kWindows1252Extras)
        if (extra == c)
            return true;
    return false;
}

void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

char32_t nextCodePoint(std::string_view s, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    auto continuation = [&](std::size_t k) {
        return i + k < s.size() && isContinuation(static_cast<unsigned char>(s[i + k]));
    };
    auto cont = [&](std::size_t k) { return static_cast<char32_t>(static_cast<unsigned char>(s[i + k]) & 0x3F); };
    if (b0 >= 0xC0 && b0 < 0xE0 && continuation(1)) {
        char32_t c = (static_cast<char32_t>(b0 & 0x1F) << 6) | cont(1);
        i += 2;
        return c;
    }
    if (b0 >= 0xE0 && b0 < 0xF0 && continuation(1) && continuation(2)) {
        char32_t c = (static_cast<char32_t>(b0 & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        i += 3;
        return c;
    }
    if (b0 >= 0xF0 && continuation(1) && continuation(2) && continuation(3)) {
        char32_t c = (static_cast<char32_t>(b0 & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        i += 4;
        return c;
    }
    ++i;
    return b0;
}

std::size_t wellFormedUtf8Length(std::string_view s, std::size_t i)
{
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t n = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        n = 2;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        n = 3;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        n = 4;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + n > s.size())
        return 0;
    char32_t c = b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if (!isContinuation(b))
            return 0;
        c = (c << 6) | (b & 0x3F);
    }
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return n;
}

bool isAscii(std::string_view text)
{
    // Eight bytes at a time: none has its high bit set.
    const char* p = text.data();
    const char* const end = p + text.size();
    std::uint64_t high = 0;
    for (; end - p >= 8; p += 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; p != end; ++p)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

namespace {

// The bytes of kWindows1252Extras, in its order (0x81, 0x8D, 0x8F, 0x90
// and 0x9D hold nothing).
constexpr unsigned char kWindows1252ExtraBytes[] = {
    0x80, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8E, 0x91,
    0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9E, 0x9F,
};
static_assert(sizeof kWindows1252ExtraBytes == sizeof kWindows1252Extras / sizeof kWindows1252Extras[0]);

// The byte of a character the code page has (isInWindows1252).
char windows1252Byte(char32_t c)
{
    if (c < 0x100)
        return static_cast<char>(c);
    for (std::size_t k = 0; k < sizeof kWindows1252ExtraBytes; ++k)
        if (kWindows1252Extras[k] == c)
            return static_cast<char>(kWindows1252ExtraBytes[k]);
    return '?';
}

std::optional<std::string> utf8ToWindows1252ByIconv(std::string_view utf8);

// The character of a byte from 0x80 to 0x9F.
char32_t windows1252Character(unsigned char byte)
{
    for (std::size_t k = 0; k < sizeof kWindows1252ExtraBytes; ++k)
        if (kWindows1252ExtraBytes[k] == byte)
            return kWindows1252Extras[k];
    return byte; // one of the five it leaves undefined
}

} // namespace

std::string windows1252ToUtf8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80)
            out += c;
        else
            appendUtf8(out, byte < 0xA0 ? windows1252Character(byte) : byte);
    }
    return out;
}

std::optional<std::string> utf8ToWindows1252(std::string_view utf8)
{
    // Well-formed text of characters the code page has is mapped here;
    // text with anything else is left to iconv as a whole, which then
    // decides what becomes "?" (and is loaded only then).
    std::string out;
    out.reserve(utf8.size());
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out += static_cast<char>(b);
            ++i;
            continue;
        }
        const std::size_t length = wellFormedUtf8Length(utf8, i);
        if (length == 0)
            return utf8ToWindows1252ByIconv(utf8);
        std::size_t next = i;
        const char32_t c = nextCodePoint(utf8, next);
        if (!isInWindows1252(c))
            return utf8ToWindows1252ByIconv(utf8);
        out += windows1252Byte(c);
        i += length;
    }
    return out;
}

namespace {

std::optional<std::string> utf8ToWindows1252ByIconv(std::string_view utf8)
{
    thread_local Iconv converter("WINDOWS-1252", "UTF-8");
    if (!converter.available())
        return std::nullopt;
    std::string out(utf8.size(), '\0'); // never more bytes than the input
    const char* in = utf8.data();
    std::size_t inLeft = utf8.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    converter.reset();
    while (inLeft > 0) {
        if (converter.convert(in, inLeft, outPtr, outLeft))
            break;
        if (errno == E2BIG) // can't be: one byte out for at least one in
            return std::nullopt;
        // EILSEQ or EINVAL: a character the code page lacks, or bytes that
        // are no UTF-8.
        const std::size_t skip = badSequenceLength(in, inLeft);
        in += skip;
        inLeft -= skip;
        *outPtr++ = '?';
        --outLeft;
        converter.reset();
    }
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

std::string codesetToUtf8(const std::string& text, const char* codeset)
{
    if (!codeset || std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "ANSI_X3.4-1968") == 0)
        return text;
    Iconv converter("UTF-8", codeset);
    if (!converter.available())
        return text;
    std::string out(text.size() * 4, '\0');
    const char* in = text.data();
    std::size_t inLeft = text.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    if (!converter.convert(in, inLeft, outPtr, outLeft))
        return text;
    out.resize(out.size() - outLeft);
    return out;
}

std::string controlsToSpaces(std::string_view text)
{
    std::string result(text);
    for (char& c : result)
        if (static_cast<unsigned char>(c) < 0x20)
            c = ' ';
    return result;
}

} // namespace kelvara::support
