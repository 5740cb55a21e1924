// A small memory disk (tmpfs) for the tests of a disk that fills up. Only a
// privileged user may mount one; any other user can run the test again in a
// user and mount namespace of its own (unshare --user --map-root-user
// --mount), where it may, when the system allows such namespaces.
#pragma once

#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace kelvara::testing {

// Set in the run again, which does not try once more.
inline constexpr const char* kInOwnNamespace = "KELVARA_TEST_IN_OWN_NAMESPACE";

// Mounts a tmpfs of size (as "16k") on folder; false, with the system's
// reason in why, where this user may not.
inline bool mountMemoryDisk(const std::string& folder, const std::string& size, std::string& why)
{
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0)
        return true;
    why = std::strerror(errno);
    return false;
}

struct RunAgain {
    bool ran = false;   // false: no namespace of its own here, output says why
    int status = -1;    // the exit status of the run again
    std::string output; // its standard output and error
};

namespace detail {

inline RunAgain runCaptured(const std::vector<std::string>& command, bool markAsOwnNamespace)
{
    RunAgain result;
    int channel[2];
    if (::pipe(channel) != 0) {
        result.output = std::string("no pipe: ") + std::strerror(errno);
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& word : command)
        argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(channel[1], STDOUT_FILENO);
        ::dup2(channel[1], STDERR_FILENO);
        ::close(channel[0]);
        ::close(channel[1]);
        if (markAsOwnNamespace)
            ::setenv(kInOwnNamespace, "1", 1);
        ::execvp(argv[0], argv.data());
        const std::string why = std::string(argv[0]) + ": " + std::strerror(errno) + "\n";
        (void)!::write(STDERR_FILENO, why.data(), why.size());
        ::_exit(127);
    }
    ::close(channel[1]);
    char buffer[4096];
    for (ssize_t n; (n = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        result.output.append(buffer, static_cast<std::size_t>(n));
    ::close(channel[0]);
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return result;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

} // namespace detail

// Runs this test program again with args in a user namespace of its own,
// this user its root, and a mount namespace of its own.
inline RunAgain runAgainInOwnNamespace(const std::vector<std::string>& args)
{
    if (std::getenv(kInOwnNamespace)) {
        RunAgain none;
        none.output = "this is already the run in a namespace of its own";
        return none;
    }
    const std::vector<std::string> unshare = {"unshare", "--user", "--map-root-user", "--mount"};
    std::vector<std::string> probe = unshare;
    probe.push_back("true");
    RunAgain tried = detail::runCaptured(probe, false);
    if (tried.status != 0) {
        while (!tried.output.empty() && tried.output.back() == '\n')
            tried.output.pop_back();
        if (tried.output.empty())
            tried.output = "unshare failed";
        return tried;
    }
    char self[PATH_MAX] = {};
    const ssize_t length = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::vector<std::string> command = unshare;
    command.emplace_back(self, length > 0 ? static_cast<std::size_t>(length) : 0);
    command.insert(command.end(), args.begin(), args.end());
    RunAgain result = detail::runCaptured(command, true);
    result.ran = true;
    return result;
}

} // namespace kelvara::testing
