// The engines module's entry: --to and --sql ... --data, with the engines'
// client libraries (see engines_loader.cpp).
#include "app/commands.h"
#include "targets/target_address.h"

extern "C" __attribute__((visibility("default"))) int kelvara_run_engine_command(const std::vector<std::string>* args,
                                                                                  char* targetInArgv)
{
    if (targetInArgv)
        kelvara::targets::hidePasswordInPlace(targetInArgv);
    if (args->front() == "--to")
        return kelvara::app::runMoveCommand(*args);
    return kelvara::app::runSqlDataCommand(*args);
}
