// Running one of the program's command-line forms in the test process and
// capturing what it prints (GoogleTest).
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace kelvara::testing {

struct CommandResult {
    int status = 0;
    std::string out;
    std::string err;
};

template <typename Command>
CommandResult runCapturingOutput(Command command, const std::vector<std::string>& args)
{
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int status = command(args);
    std::fflush(stdout);
    std::fflush(stderr);
    CommandResult result;
    result.status = status;
    result.out = ::testing::internal::GetCapturedStdout();
    result.err = ::testing::internal::GetCapturedStderr();
    return result;
}

} // namespace kelvara::testing
