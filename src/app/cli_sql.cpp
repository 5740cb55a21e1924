#include "app/cli_common.h"
#include "app/commands.h"

namespace kelvara::app {

int runSqlCommand(const std::vector<std::string>&)
{
    printError("--sql is not available yet");
    return 1;
}

} // namespace kelvara::app
