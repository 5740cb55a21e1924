// Texts written in a test with LF line ends, for comparing with what the
// engine keeps (saved queries' texts end their lines with CR LF).
#pragma once

#include <string>

namespace kelvara::testing {

// The text with each LF preceded by CR.
inline std::string withCrLf(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

} // namespace kelvara::testing
