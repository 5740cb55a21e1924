#include "app/cli_common.h"
#include "app/commands.h"

namespace kelvara::app {

int runModuleCommand(const std::vector<std::string>&)
{
    printError("--module is not available yet");
    return 1;
}

} // namespace kelvara::app
