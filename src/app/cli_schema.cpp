#include "app/cli_common.h"
#include "app/commands.h"

namespace kelvara::app {

int runSchemaCommand(const std::vector<std::string>&)
{
    printError("--schema is not available yet");
    return 1;
}

} // namespace kelvara::app
