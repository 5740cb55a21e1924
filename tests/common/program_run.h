// The program's executables, which the build puts beside the test's own, and
// one run of a shell command with what it printed and its exit status.
#pragma once

#include "support/file_paths.h"

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>

namespace kelvara::testing {

// The path of the executable `name` in the test executable's folder.
inline std::string besideThisTest(const std::string& name)
{
    return (std::filesystem::path(support::runningExecutable()).parent_path() / name).string();
}

struct ProgramRun {
    int status = -1;    // -1 when it did not exit normally
    std::string output; // what the command printed (its own redirections decide which streams)
};

inline ProgramRun runShellCommand(const std::string& command)
{
    ProgramRun result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return result;
    std::array<char, 4096> buffer{};
    while (const std::size_t n = std::fread(buffer.data(), 1, buffer.size(), pipe))
        result.output.append(buffer.data(), n);
    const int status = ::pclose(pipe);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

} // namespace kelvara::testing
