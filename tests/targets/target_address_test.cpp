// Target texts taken apart: each form gives what its client library needs,
// and the password never shows in what a message may repeat.
#include "targets/make_target.h"
#include "targets/mysql_connection.h"
#include "targets/postgresql_connection.h"
#include "targets/sqlite_target.h"
#include "targets/target_address.h"

#include <gtest/gtest.h>

#include <libpq-fe.h>

#include <map>
#include <memory>

using namespace kelvara::targets;

namespace {

struct PostgresCase {
    const char* text;
    const char* conninfo; // what libpq gets
    const char* shown;
    const char* secret;   // "" when none
};

const PostgresCase postgresCases[] = {
    {"postgresql://localhost/shop", "postgresql://localhost/shop", "postgresql://localhost/shop", ""},
    {"postgres://ann@db.example:6543/shop", "postgres://ann@db.example:6543/shop",
     "postgres://ann@db.example:6543/shop", ""},
    {"postgresql://ann:s3cr%40t@host/shop", "postgresql://ann:s3cr%40t@host/shop", "postgresql://ann:***@host/shop",
     "s3cr@t"},
    {"postgresql:///shop?host=/run/pg&user=ann&password=p%26w", "postgresql:///shop?host=/run/pg&user=ann&password=p%26w",
     "postgresql:///shop?host=/run/pg&user=ann&password=***", "p&w"},
    {"postgresql:host=/run/pg dbname=shop", "host=/run/pg dbname=shop", "postgresql:host=/run/pg dbname=shop", ""},
    {"postgresql:dbname=shop password = 'it\\'s x' user=ann", "dbname=shop password = 'it\\'s x' user=ann",
     "postgresql:dbname=shop password = *** user=ann", "it's x"},
    {"postgresql:password=plain\\ text dbname=shop", "password=plain\\ text dbname=shop",
     "postgresql:password=*** dbname=shop", "plain text"},
    {"postgresql:", "", "postgresql:", ""},
};

TEST(TargetAddressTest, PostgresTextGoesToLibpqAsWrittenWithThePasswordMasked)
{
    for (const PostgresCase& c : postgresCases) {
        SCOPED_TRACE(c.text);
        const TargetAddress address = parseTargetAddress(c.text);
        EXPECT_EQ(address.engine, TargetEngine::PostgreSQL);
        EXPECT_EQ(address.partAs<PostgresAddress>().conninfo, c.conninfo);
        EXPECT_EQ(address.shown, c.shown);
        EXPECT_EQ(shownTargetText(c.text), c.shown);
        EXPECT_FALSE(address.password); // libpq takes it from the text itself
        if (*c.secret) {
            EXPECT_EQ(address.masked(std::string("was ") + c.secret + "!"), "was ***!");
        }
    }
}

TEST(TargetAddressTest, QuotedConninfoPasswordIsMaskedAsLibpqReadsIt)
{
    // libpq ends the quoted value at the first unescaped quote: "it" here.
    const TargetAddress address = parseTargetAddress("postgresql:password='it' user=ann");
    EXPECT_EQ(address.masked("no it"), "no ***");
}

struct MySqlCase {
    const char* text;
    MySqlLogin login;
    std::optional<std::string> password;
    const char* shown;
};

const MySqlCase mysqlCases[] = {
    {"mysql://kelvara@localhost/shop?socket=/run/my.sock", {"kelvara", "localhost", 0, "shop", "/run/my.sock"},
     std::nullopt, "mysql://kelvara@localhost/shop?socket=/run/my.sock"},
    {"mysql://ann:p%3Aw%40x@db.example:3307/my%20shop", {"ann", "db.example", 3307, "my shop", ""}, "p:w@x",
     "mysql://ann:***@db.example:3307/my%20shop"},
    {"mariadb://ann:@[::1]:3306/shop", {"ann", "::1", 3306, "shop", ""}, "", "mariadb://ann:***@[::1]:3306/shop"},
    {"mysql:///shop", {"", "", 0, "shop", ""}, std::nullopt, "mysql:///shop"},
    {"mysql://ann@/shop?socket=%2Ftmp%2Fx%20y.sock", {"ann", "", 0, "shop", "/tmp/x y.sock"}, std::nullopt,
     "mysql://ann@/shop?socket=%2Ftmp%2Fx%20y.sock"},
};

TEST(TargetAddressTest, MySqlUriGivesTheLoginParts)
{
    for (const MySqlCase& c : mysqlCases) {
        SCOPED_TRACE(c.text);
        const TargetAddress address = parseTargetAddress(c.text);
        EXPECT_EQ(address.engine, TargetEngine::MySQL);
        const MySqlLogin& login = address.partAs<MySqlLogin>();
        EXPECT_EQ(login.user, c.login.user);
        EXPECT_EQ(login.host, c.login.host);
        EXPECT_EQ(login.port, c.login.port);
        EXPECT_EQ(login.database, c.login.database);
        EXPECT_EQ(login.socket, c.login.socket);
        EXPECT_EQ(address.password, c.password);
        EXPECT_EQ(address.shown, c.shown);
        EXPECT_EQ(shownTargetText(c.text), c.shown);
        if (c.password && !c.password->empty()) {
            EXPECT_EQ(address.masked("[" + *c.password + "]"), "[***]");
        }
    }
}

TEST(TargetAddressTest, SqliteTextIsItsPath)
{
    const TargetAddress address = parseTargetAddress("sqlite:out/x:y.db");
    EXPECT_EQ(address.engine, TargetEngine::SQLite);
    EXPECT_EQ(address.partAs<SqliteAddress>().path, "out/x:y.db");
}

struct RefusedCase {
    const char* text;
    const char* says; // part of the message
    const char* secret; // must not be in it
};

const RefusedCase refusedCases[] = {
    {"oracle://scott:tiger@host/db", "unknown target 'oracle://scott:***@host/db'", "tiger"},
    {"sqlite:", "needs a file name", ""},
    {"mysql://ann:hush@host", "names no database", "hush"},
    {"mysql://ann:hush@host/", "names no database", "hush"},
    {"mysql://ann:hush@host:99999/db", "port '99999'", "hush"},
    {"mysql://ann:hush@host:/db", "without a port", "hush"},
    {"mysql://ann:hush@host/db?sock=/x", "unknown setting 'sock'", "hush"},
    {"mysql://ann:hu%zzsh@host/db", "password '***'", "hu%zzsh"},
    {"mysql://ann@[::1/db", "lacks its ']'", ""},
    {"postgresql://ann:hu%zzsh@host/db", "can't be read", "hu%zzsh"},
    {"postgresql:dbname=shop password='hush", "can't be read", "hush"},
    {"postgresql:dbname", "can't be read", ""},
};

TEST(TargetAddressTest, MalformedTextIsRefusedWithoutThePassword)
{
    for (const RefusedCase& c : refusedCases) {
        SCOPED_TRACE(c.text);
        try {
            parseTargetAddress(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const TargetAddressError& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.says), std::string::npos) << message;
            if (*c.secret) {
                EXPECT_EQ(message.find(c.secret), std::string::npos) << message;
            }
        }
    }
}

TEST(TargetAddressTest, PasswordIsOverwrittenWhereItStands)
{
    const std::pair<const char*, const char*> cases[] = {
        {"postgresql://ann:s3cr%40t@host/shop", "postgresql://ann:********@host/shop"},
        {"postgresql:///shop?user=ann&password=pw&host=/run", "postgresql:///shop?user=ann&password=**&host=/run"},
        {"postgresql:dbname=shop password='a b' user=ann", "postgresql:dbname=shop password=***** user=ann"},
        {"mysql://ann:hush@localhost/shop", "mysql://ann:****@localhost/shop"},
        {"oracle://scott:tiger@host/db", "oracle://scott:*****@host/db"},
        {"sqlite:/tmp/a:b@c.db", "sqlite:/tmp/a:b@c.db"},
    };
    for (const auto& [text, hidden] : cases) {
        std::string buffer = text;
        hidePasswordInPlace(buffer.data());
        EXPECT_EQ(buffer, hidden);
    }
}

TEST(TargetAddressTest, TargetSchemaIsRefusedForEnginesWithoutSchemas)
{
    for (const char* text : {"mysql://ann@localhost/shop", "sqlite:/tmp/x.db"}) {
        SCOPED_TRACE(text);
        TargetOptions options;
        options.targetSchema = "imported";
        try {
            makeTarget(parseTargetAddress(text), options);
            ADD_FAILURE() << "accepted";
        } catch (const TargetError& error) {
            EXPECT_NE(std::string(error.what()).find("--target-schema is for PostgreSQL targets"), std::string::npos)
                << error.what();
        }
    }
}

TEST(TargetAddressTest, MaskingReplacesEveryFormLongestFirst)
{
    EXPECT_EQ(maskSecrets("a p%40ss and p@ss, p@ss", {"p@ss", "p%40ss", ""}), "a *** and ***, ***");
    EXPECT_EQ(maskSecrets("nothing here", {}), "nothing here");
    EXPECT_EQ(maskSecrets("xxxx", {"xx"}), "******");
}

// libpq reads the dialog's string back into the same fields, whatever they hold.
TEST(TargetAddressTest, DialogFieldsReachLibpqUnchanged)
{
    const std::string conninfo = postgresConninfo("/run/my pg", 6543, "it's \\ here", "");
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, decltype(&PQconninfoFree)> options(PQconninfoParse(conninfo.c_str(), &error),
                                                                         &PQconninfoFree);
    ASSERT_TRUE(options) << (error ? error : "");
    std::map<std::string, std::string> values;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (o->val)
            values[o->keyword] = o->val;
    EXPECT_EQ(values, (std::map<std::string, std::string>{{"host", "/run/my pg"}, {"port", "6543"},
                                                          {"dbname", "it's \\ here"}}));
}

} // namespace
