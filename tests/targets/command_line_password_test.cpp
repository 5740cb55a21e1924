// The program's command line, as other users see it in the process list,
// no longer holds the password of a --to target once the program runs.
#include "common/program_run.h"
#include "common/temp_folder.h"
#include "common/jet_builder.h"
#include "common/testdata.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <vector>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace {

// A socket where a PostgreSQL server would listen, that never answers: the
// program waits there with its command line as it stands.
class SilentServer {
public:
    explicit SilentServer(const std::string& folder)
    {
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = folder + "/.s.PGSQL.5432";
        path.copy(address.sun_path, sizeof address.sun_path - 1);
        ok_ = fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0;
    }
    ~SilentServer()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    bool ok() const { return ok_; }

private:
    int fd_ = -1;
    bool ok_ = false;
};

std::string commandLineOf(pid_t pid)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

// Wherever the target stands among the options.
TEST(CommandLinePassword, IsGoneFromTheProcessListWhileTheProgramRuns)
{
    const kelvara::testing::BuiltDatabase built(kelvara::testing::partsDatabase());
    const std::string& database = built.path;
    kelvara::testing::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    SilentServer server(folder.path());
    ASSERT_TRUE(server.ok()) << "can't listen in " << folder.path();
    const std::string target = "postgresql://ann:Hush-7x@/shop?host=" + folder.path();
    const std::string program = kelvara::testing::besideThisTest("kelvara-wizard");
    const std::vector<std::vector<std::string>> orders = {
        {"--to", target, database, "--quiet"},
        {"--quiet", "--to", target, database},
        {"--to", "--exclude", "Parts", target, database},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.front() + " " + order[1]);
        std::vector<std::string> words = {program};
        words.insert(words.end(), order.begin(), order.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        // Until the program has read its arguments, the password is still there.
        std::string seen;
        for (int i = 0; i < 100; ++i) {
            seen = commandLineOf(child);
            if (seen.find("ann:") != std::string::npos && seen.find("Hush-7x") == std::string::npos)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        EXPECT_NE(seen.find("postgresql://ann:*******@/shop"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("Hush-7x"), std::string::npos) << seen;
    }
}
