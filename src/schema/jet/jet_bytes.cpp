#include "schema/jet/jet_bytes.h"

#include "schema/jet/jet_text.h"
#include "support/text_coding.h"

#include <cstdlib>

namespace kelvara::schema::jet {

namespace {

// Whether libmdb reads a Jet 3 file's ASCII bytes as the same characters:
// its code page is one of the single-byte ones that keep ASCII as it is
// (the Windows, DOS, ISO 8859 and KOI8 pages, or the Windows-1252 it takes
// for an unknown page), and no other character set was asked for
// (MDB_JET3_CHARSET). Not so for the Unicode pages, UTF-7 and the East Asian
// pages (Shift-JIS reads 0x5C as the yen sign).
bool jet3KeepsAscii(MdbHandle* mdb)
{
    static const bool charsetAskedFor = std::getenv("MDB_JET3_CHARSET") != nullptr;
    if (charsetAskedFor)
        return false;
    switch (mdb->f->code_page) {
    case 932: case 936: case 950: case 951: case 1200: case 1201: case 1361: case 12000: case 12001:
    case 20932: case 51932: case 51936: case 51949: case 65000: case 65001:
        return false;
    default:
        return true;
    }
}

// Whether a Jet 3 file's text is Windows-1252: its code page says so, or
// names none (libmdb then takes Windows-1252 too), and no other character
// set was asked for. Such text is decoded here rather than by libmdb's
// iconv, which turns the five bytes the code page leaves undefined into
// "?" where Windows reads them as the C1 controls.
bool jet3IsWindows1252(MdbHandle* mdb)
{
    static const bool charsetAskedFor = std::getenv("MDB_JET3_CHARSET") != nullptr;
    return !charsetAskedFor && (mdb->f->code_page == 1252 || mdb->f->code_page == 0);
}

bool isAscii(const char* bytes, std::size_t length)
{
    for (std::size_t i = 0; i < length; ++i)
        if (static_cast<unsigned char>(bytes[i]) >= 0x80)
            return false;
    return true;
}

} // namespace

std::string fileText(MdbHandle* mdb, const char* bytes, std::size_t length)
{
    if (length == 0)
        return {};
    if (!IS_JET3(mdb))
        return jet4TextToUtf8(reinterpret_cast<const unsigned char*>(bytes), length);
    if (isAscii(bytes, length) && jet3KeepsAscii(mdb))
        return std::string(bytes, length);
    if (jet3IsWindows1252(mdb))
        return support::windows1252ToUtf8(std::string_view(bytes, length));
    std::string out(length * 3 + 8, '\0');
    const int n = mdb_unicode2ascii(mdb, bytes, length, out.data(), out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

} // namespace kelvara::schema::jet
