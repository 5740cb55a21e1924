// Logging in to the test servers as the user who must give a password: from
// the target text, from the dialog, from the engine's environment variable,
// from its password file; and the refusal of a wrong one, whose message
// names the target without the password.
#include "targets/mysql_connection.h"
#include "targets/postgresql_connection.h"

#include "common/engine_servers.h"
#include "common/temp_folder.h"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <chrono>
#include <functional>
#include <future>
#include <thread>

using namespace kelvara::targets;
using namespace kelvara::testing;

namespace {

// Sets (or with nullopt unsets) environment variables for one test.
class EnvironmentScope {
public:
    void set(const char* name, const std::optional<std::string>& value)
    {
        const char* old = std::getenv(name);
        saved_.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~EnvironmentScope()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it)
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
    }

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Nothing of the user's own password places reaches the test.
void clearPasswordPlaces(EnvironmentScope& env, const TempFolder& home)
{
    env.set("HOME", home.path());
    env.set("PGPASSWORD", std::nullopt);
    env.set("PGPASSFILE", home.file("no-pgpass"));
    env.set("MYSQL_PWD", std::nullopt);
}

// Logs in through the program's connection; "" when it let us in.
std::string loginThrough(Engine engine, const TargetAddress& address)
{
    try {
        if (engine == Engine::PostgreSQL) {
            PostgresConnection connection(address);
            EXPECT_EQ(connection.number("SELECT 1"), 1);
        } else {
            MySqlConnection connection(address);
            EXPECT_EQ(connection.number("SELECT 1"), 1);
        }
        return "";
    } catch (const ServerError& error) {
        return error.what();
    }
}

class ServerLoginTest : public ::testing::TestWithParam<Engine> {};

// How the user who needs a password gets it to the server.
struct PasswordPlace {
    const char* name;
    // Puts the password where the case says; the address is the text's.
    std::function<void(EnvironmentScope&, const TempFolder&, const std::string& password, Engine, TargetAddress&)>
        place;
};

void writePrivateFile(const std::string& path, const std::string& text)
{

    std::ofstream(path) << text;
    ::chmod(path.c_str(), 0600);
}

const PasswordPlace passwordPlaces[] = {
    {"environment variable",
     [](EnvironmentScope& env, const TempFolder&, const std::string& password, Engine engine, TargetAddress&) {
         env.set(engine == Engine::PostgreSQL ? "PGPASSWORD" : "MYSQL_PWD", password);
     }},
    {"password file",
     [](EnvironmentScope& env, const TempFolder& home, const std::string& password, Engine engine, TargetAddress&) {
         if (engine == Engine::PostgreSQL) {
             const std::string file = home.file("pgpass");
             writePrivateFile(file, "*:*:*:" + serverLogin(engine).passwordUser + ":" + password + "\n");
             env.set("PGPASSFILE", file);
         } else {
             writePrivateFile(home.file(".my.cnf"), "[client]\npassword=" + password + "\n");
         }
     }},
    {"connection dialog",
     [](EnvironmentScope&, const TempFolder&, const std::string& password, Engine, TargetAddress& address) {
         address.password = password;
     }},
};

TEST_P(ServerLoginTest, PasswordComesFromTheTextOrTheEnginesOwnPlaces)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    const std::string password = serverLogin(GetParam()).password;
    TempFolder home;
    {
        EnvironmentScope env;
        clearPasswordPlaces(env, home);
        EXPECT_EQ(loginThrough(GetParam(), parseTargetAddress(db.passwordUserUri(password))), "");
        EXPECT_NE(loginThrough(GetParam(), parseTargetAddress(db.passwordUserUri(std::nullopt))), "")
            << "logged in without a password";
    }
    for (const PasswordPlace& place : passwordPlaces) {
        SCOPED_TRACE(place.name);
        TempFolder placeHome;
        EnvironmentScope env;
        clearPasswordPlaces(env, placeHome);
        TargetAddress address = parseTargetAddress(db.passwordUserUri(std::nullopt));
        place.place(env, placeHome, password, GetParam(), address);
        EXPECT_EQ(loginThrough(GetParam(), address), "");
    }
}

TEST_P(ServerLoginTest, RefusedLoginSaysWhyWithoutThePassword)
{
    KW_ENGINE_DATABASE_GTEST(db, GetParam());
    TempFolder home;
    EnvironmentScope env;
    clearPasswordPlaces(env, home);
    const std::string wrong = "Wr0ng%Zq9";
    const TargetAddress address = parseTargetAddress(db.passwordUserUri(wrong));
    const std::string message = loginThrough(GetParam(), address);
    ASSERT_NE(message, "");
    EXPECT_NE(message.find(GetParam() == Engine::PostgreSQL ? "password authentication failed" : "Access denied"),
              std::string::npos)
        << message;
    EXPECT_NE(message.find("***"), std::string::npos) << message;
    EXPECT_EQ(message.find("Wr0ng"), std::string::npos) << message;
    EXPECT_EQ(message.find("Zq9"), std::string::npos) << message;
}

INSTANTIATE_TEST_SUITE_P(Servers, ServerLoginTest, ::testing::Values(Engine::PostgreSQL, Engine::MariaDB),
                         [](const auto& info) { return std::string(engineName(info.param)); });


// A PostgreSQL socket that takes the connection and never answers (a server
// that hangs, or a firewall that drops the packets): logging in gives up
// after the time limit instead of waiting without end.
TEST(ServerLogin, APostgresqlServerThatNeverAnswersTimesOut)
{
    TempFolder folder;
    EnvironmentScope environment;
    environment.set("PGCONNECT_TIMEOUT", std::nullopt);
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un where{};
    where.sun_family = AF_UNIX;
    const std::string path = folder.file(".s.PGSQL.5432");
    ASSERT_LT(path.size(), sizeof where.sun_path);
    path.copy(where.sun_path, path.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&where), sizeof where), 0);
    ASSERT_EQ(::listen(listener, 4), 0); // queued, never accepted: no answer comes

    TargetAddress address;
    address.engine = TargetEngine::PostgreSQL;
    const std::string conninfo = postgresConninfo(folder.path(), 0, "shop", "ann");
    address.part = PostgresAddress{conninfo};
    address.shown = "postgresql:" + conninfo;
    auto outcome = std::make_shared<std::promise<std::string>>();
    std::future<std::string> message = outcome->get_future();
    const auto started = std::chrono::steady_clock::now();
    std::thread([address, outcome] {
        try {
            PostgresConnection connection(address);
            outcome->set_value("logged in");
        } catch (const ServerError& error) {
            outcome->set_value(error.what());
        }
    }).detach();
    const bool ended = message.wait_for(std::chrono::seconds(kConnectTimeoutSeconds + 15)) == std::future_status::ready;
    ::close(listener); // ends a login still waiting
    ASSERT_TRUE(ended) << "still waiting after " << kConnectTimeoutSeconds + 15 << " s";
    EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::seconds(kConnectTimeoutSeconds - 2));
    const std::string text = message.get();
    EXPECT_NE(text.find("can't log in to PostgreSQL at "), std::string::npos) << text;
    EXPECT_NE(text.find("timeout"), std::string::npos) << text;
}

} // namespace
