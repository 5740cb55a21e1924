#include "schema/jet/system_library.h"

#include <dlfcn.h>

namespace kelvara::schema::jet {

void* systemFunction(const char* soname, const char* name)
{
    // A library stays loaded for the rest of the run: dlopen hands back the
    // same one to later calls.
    void* library = ::dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = ::dlerror();
        throw MissingLibrary(std::string(soname) + " can't be loaded" + (why ? std::string(": ") + why : std::string()));
    }
    void* function = ::dlsym(library, name);
    if (!function)
        throw MissingLibrary(std::string(soname) + " has no function " + name);
    return function;
}

} // namespace kelvara::schema::jet
