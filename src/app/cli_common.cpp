#include "app/cli_common.h"

#include <iostream>
#include <stdexcept>

namespace kelvara::app {
namespace {

struct ExclusionOption {
    const char* option;
    std::vector<std::string> Exclusions::*list;
    bool memberName; // takes TABLE.NAME
};

constexpr ExclusionOption kExclusionOptions[] = {
    {"--exclude", &Exclusions::objects, false},
    {"--exclude-field", &Exclusions::fields, true},
    {"--exclude-index", &Exclusions::indexes, true},
};

} // namespace

bool takeExclusionOption(const std::vector<std::string>& args, std::size_t& i, Exclusions& exclusions)
{
    const std::string& option = args[i];
    for (const ExclusionOption& kind : kExclusionOptions) {
        if (option != kind.option)
            continue;
        if (i + 1 >= args.size())
            throw std::invalid_argument(option + " needs a value");
        const std::string& value = args[i + 1];
        if (kind.memberName && !selection::splitMemberName(value))
            throw std::invalid_argument(option + " takes TABLE.NAME, not '" + value + "'");
        (exclusions.*kind.list).push_back(value);
        i += 1;
        return true;
    }
    return false;
}

schema::ReaderOptions commandLineReaderOptions()
{
    schema::ReaderOptions options;
    options.bigSnapshotOnHugePages = true;
    return options;
}

void printError(const std::string& message)
{
    std::cerr << "kelvara-wizard: " << message << '\n';
}

bool reportDamage(const schema::Snapshot& snapshot)
{
    for (const auto& note : snapshot.damage)
        printError("the file '" + snapshot.name + "' is damaged: " + note);
    return snapshot.isDamaged();
}

} // namespace kelvara::app
