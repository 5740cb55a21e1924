#include "schema/jet/jet_text.h"

#include "support/text_coding.h"

#include <cstdint>
#include <vector>

namespace kelvara::schema {

namespace {

using support::appendUtf8;

// UTF-16 code units to UTF-8, surrogate pairs joined (characters outside the
// Basic Multilingual Plane, such as emoji); a lone surrogate becomes U+FFFD.
std::string utf16ToUtf8(const std::vector<std::uint16_t>& units)
{
    std::string out;
    out.reserve(units.size() + units.size() / 2);
    for (std::size_t i = 0; i < units.size(); ++i) {
        const std::uint32_t u = units[i];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
            appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (units[i + 1] - 0xDC00));
            ++i;
        } else if (u >= 0xD800 && u <= 0xDFFF) {
            appendUtf8(out, 0xFFFD);
        } else {
            appendUtf8(out, u);
        }
    }
    return out;
}

} // namespace

std::string jet4TextToUtf8(const unsigned char* bytes, std::size_t length)
{
    std::vector<std::uint16_t> units;
    units.reserve(length);
    if (length >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        bool compressed = true;
        std::size_t start = 2;
        auto segment = [&](std::size_t from, std::size_t to) {
            if (compressed) {
                for (std::size_t i = from; i < to; ++i)
                    units.push_back(bytes[i]);
            } else {
                for (std::size_t i = from; i + 1 < to; i += 2)
                    units.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
                if ((to - from) % 2 != 0)
                    units.push_back(0xFFFD);
            }
        };
        for (std::size_t i = 2; i < length; ++i) {
            if (bytes[i] == 0x00) {
                segment(start, i);
                compressed = !compressed;
                start = i + 1;
            }
        }
        segment(start, length);
    } else {
        for (std::size_t i = 0; i + 1 < length; i += 2)
            units.push_back(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        if (length % 2 != 0)
            units.push_back(0xFFFD);
    }
    return utf16ToUtf8(units);
}

} // namespace kelvara::schema
