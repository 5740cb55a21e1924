#include "schema/jet/jet_bytes.h"

#include "schema/jet/jet_text.h"

namespace kelvara::schema::jet {

std::string fileText(MdbHandle* mdb, const char* bytes, std::size_t length)
{
    if (length == 0)
        return {};
    if (!IS_JET3(mdb))
        return jet4TextToUtf8(reinterpret_cast<const unsigned char*>(bytes), length);
    std::string out(length * 3 + 8, '\0');
    const int n = mdb_unicode2ascii(mdb, bytes, length, out.data(), out.size());
    out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
    return out;
}

} // namespace kelvara::schema::jet
