// Text as Jet 4 and later store it, decoded to UTF-8.
#pragma once

#include <cstddef>
#include <string>

namespace kelvara::schema {

// UTF-16LE, or "compressed" text: after the bytes FF FE, runs of one byte per
// character (U+0000..U+00FF) and runs of UTF-16LE, each 00 byte switching
// from one kind of run to the other. Surrogate pairs (emoji and other
// characters outside the Basic Multilingual Plane) are joined; a lone
// surrogate or an odd last byte becomes U+FFFD.
std::string jet4TextToUtf8(const unsigned char* bytes, std::size_t length);

} // namespace kelvara::schema
