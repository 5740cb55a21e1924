/*
 * Decodes stored text in two attempts. jet4TextToUtf8 first lets asciiText try the whole text,
 * which gives up at the first byte it can't copy straight through. The text is then decoded again
 * from its start, one UTF-16 unit at a time, through a single Utf16ToUtf8. That object holds a
 * high surrogate back until the next unit arrives, even across a change of run, so it must see the
 * text in order and be given finish() last.
 */
#include "schema/jet/jet_text.h"

#include <cstdint>
#include <optional>

namespace kelvara::schema {

namespace {

// UTF-16 code units to UTF-8 as they come, surrogate pairs joined
// (characters outside the Basic Multilingual Plane, such as emoji); a lone
// surrogate becomes U+FFFD.
class Utf16ToUtf8 {
public:
    explicit Utf16ToUtf8(std::string& out) : out_(out) {}

    void unit(std::uint32_t u)
    {
        if (high_ != 0) {
            const std::uint32_t high = high_;
            high_ = 0;
            if (u >= 0xDC00 && u <= 0xDFFF) {
                // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
                // 0x1F600.
                character(0x10000 + ((high - 0xD800) << 10) + (u - 0xDC00));
                return;
            }
            // The high surrogate held back has no partner. Its replacement goes out first, then u
            // is handled below on its own, as it may be ASCII or another high surrogate.
            character(0xFFFD);
        }
        if (u < 0x80)
            out_ += static_cast<char>(u);
        else if (u >= 0xD800 && u <= 0xDBFF)
            high_ = u;
        else if (u >= 0xDC00 && u <= 0xDFFF)
            character(0xFFFD);
        else
            character(u);
    }
    void finish()
    {
        // Without this, a high surrogate that ends the text would vanish without a trace.
        if (high_ != 0)
            character(0xFFFD);
        high_ = 0;
    }

private:
    void character(std::uint32_t c)
    {
        char bytes[4];
        std::size_t n;
        if (c < 0x80) {
            bytes[0] = static_cast<char>(c);
            n = 1;
        } else if (c < 0x800) {
            bytes[0] = static_cast<char>(0xC0 | (c >> 6));
            bytes[1] = static_cast<char>(0x80 | (c & 0x3F));
            n = 2;
        } else if (c < 0x10000) {
            bytes[0] = static_cast<char>(0xE0 | (c >> 12));
            bytes[1] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | (c & 0x3F));
            n = 3;
        } else {
            // 0x1F600 becomes F0 9F 98 80.
            bytes[0] = static_cast<char>(0xF0 | (c >> 18));
            bytes[1] = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            bytes[2] = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            bytes[3] = static_cast<char>(0x80 | (c & 0x3F));
            n = 4;
        }
        out_.append(bytes, n);
    }

    std::string& out_;
    std::uint32_t high_ = 0;
};

// The UTF-16LE units of bytes[from, to); an odd last byte is U+FFFD.
void utf16Units(const unsigned char* bytes, std::size_t from, std::size_t to, Utf16ToUtf8& text)
{
    std::size_t i = from;
    for (; i + 1 < to; i += 2)
        text.unit(static_cast<std::uint32_t>(bytes[i] | (bytes[i + 1] << 8)));
    if (i < to)
        text.unit(0xFFFD);
}

// Most text is ASCII: compressed, every byte after the marker one
// character (none of them the 0 that switches the compression); or
// UTF-16LE, every unit below 0x80.
std::optional<std::string> asciiText(const unsigned char* bytes, std::size_t length)
{
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        for (std::size_t i = 2; i < length; ++i)
            if (bytes[i] == 0 || bytes[i] >= 0x80)
                return std::nullopt;
        return std::string(reinterpret_cast<const char*>(bytes) + 2, length - 2);
    }
    // An odd length is left to utf16Units, which marks the last byte; empty text passes and gives
    // an empty string.
    if (length % 2 != 0)
        return std::nullopt;
    std::string out(length / 2, '\0');
    for (std::size_t i = 0; i < length; i += 2) {
        if (bytes[i] >= 0x80 || bytes[i + 1] != 0)
            return std::nullopt;
        out[i / 2] = static_cast<char>(bytes[i]);
    }
    return out;
}

} // namespace

std::string jet4TextToUtf8(const unsigned char* bytes, std::size_t length)
{
    if (auto ascii = asciiText(bytes, length))
        return std::move(*ascii);
    std::string out;
    // Only a first guess: a two-byte unit can take three bytes in UTF-8, and the string then
    // grows.
    out.reserve(length);
    Utf16ToUtf8 text(out);
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        std::size_t start = 2;
        // Reads compressed by reference, so a run must be decoded before the flag is flipped.
        auto segment = [&](std::size_t from, std::size_t to) {
            if (compressed) {
                for (std::size_t i = from; i < to; ++i)
                    text.unit(bytes[i]);
            } else {
                utf16Units(bytes, from, to, text);
            }
        };
        // FF FE 41 00 3B 04 00 42 gives "A" from [2, 3), U+043B from [4, 6) and "B" from [7, 8).
        for (std::size_t i = 2; i < length; ++i) {
            if (bytes[i] == 0x00) {
                segment(start, i);
                compressed = !compressed;
                start = i + 1;
            }
        }
        // The last run has no 00 after it to trigger its decoding.
        segment(start, length);
    } else {
        utf16Units(bytes, 0, length, text);
    }
    text.finish();
    return out;
}

} // namespace kelvara::schema
