// The system libraries that only some files need: libgcrypt for the files
// Access encrypted, zlib for attached files. The reader loads them the first
// time such a file asks for them, by the name their package installs them
// under, instead of at every start: most files are plain and have no
// attachments, and a reader started for a small file spent a tenth of its
// time mapping and starting them.
#pragma once

#include <stdexcept>
#include <string>

namespace kelvara::schema::jet {

// A library or one of its functions that could not be loaded; what() names
// the library and says why.
class MissingLibrary : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The function `name` of the library `soname` (loaded on the first call);
// throws MissingLibrary.
void* systemFunction(const char* soname, const char* name);

// The same, as a pointer of the function's own type:
// systemFunction<decltype(inflate)>(kZlib, "inflate").
template <typename Function>
Function* systemFunction(const char* soname, const char* name)
{
    return reinterpret_cast<Function*>(systemFunction(soname, name));
}

} // namespace kelvara::schema::jet
