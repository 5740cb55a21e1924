#include "support/basename.h"

namespace kelvara::support {

std::string BaseName(const std::string&)
{
    return {};
}

} // namespace kelvara::support
