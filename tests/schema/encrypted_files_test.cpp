// Files encrypted with a password, read through the reader process: each
// scheme Access writes, made here by encrypting a copy of a plain shared
// file (common/office_encryption.h) and read back whole, schema and rows;
// the messages for a missing or wrong password and for a scheme the reader
// can't read; the Jet 4 database password; Jet 3/4's own page coding; a
// linked file with a password of its own; the message when the cryptography
// library is missing.
#include "common/given_password.h"
#include "common/program_run.h"
#include "common/office_encryption.h"
#include "common/temp_folder.h"
#include "common/testdata.h"
#include "schema/passwords.h"
#include "schema/row_stream.h"
#include "schema/row_value.h"
#include "schema/schema_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>

namespace {

using namespace kelvara::schema;
namespace crypt = kelvara::testing::crypt;
using kelvara::testing::GivenPassword;
using kelvara::testing::TempFolder;


// Every row of every table, as canonical texts.
class Collector final : public RowConsumer {
public:
    bool putRows(std::span<const Row> rows) override
    {
        for (const Row& row : rows) {
            std::string line;
            for (const Value& v : row)
                line += (v.isNull() ? std::string("NULL") : canonicalText(v)) + "|";
            lines.push_back(line);
        }
        return true;
    }
    std::vector<std::string> lines;
};

std::map<std::string, std::vector<std::string>> everyRow(const std::string& path, const Snapshot& snapshot)
{
    std::map<std::string, std::vector<std::string>> rows;
    for (const TableDef& table : snapshot.tables) {
        if (table.readFailed() || table.name.rfind("MSys", 0) == 0)
            continue;
        std::vector<std::string> columns;
        for (const Field& field : table.fields)
            columns.push_back(field.name);
        Collector collector;
        const TableReadResult result = readTableRows(path, table.name, columns, collector);
        EXPECT_TRUE(result.complete) << table.name << ": " << result.error;
        rows[table.name] = std::move(collector.lines);
    }
    return rows;
}

// The file's schema under the name and files of the plain file it was made
// from, to compare with that file's.
Snapshot readAsThePlainFile(const std::string& path, const Snapshot& plain)
{
    Snapshot snapshot = readSnapshot(path);
    snapshot.name = plain.name;
    snapshot.filesRead = plain.filesRead;
    return snapshot;
}

std::string errorOf(const std::string& path)
{
    try {
        readSnapshot(path);
    } catch (const SchemaError& e) {
        return e.what();
    }
    return "(no error)";
}

// A file that wants a password: without one it says so, with `wrong` that
// the password is not right.
void expectItsPasswordAskedForAndChecked(const std::string& path, const char* wrong)
{
    EXPECT_EQ(errorOf(path), "The file '" + path +
                                 "' is encrypted with a password: set KELVARA_PASSWORD, give --password-file FILE, "
                                 "or open it in the window");
    const GivenPassword given(wrong);
    EXPECT_EQ(errorOf(path), "The password for '" + path + "' is not right");
}

struct SchemeCase {
    crypt::Scheme scheme;
    const char* name;
};

const SchemeCase kSchemes[] = {
    {crypt::Scheme::Rc4CryptoApi40, "RC4 CryptoAPI, 40-bit key"},
    {crypt::Scheme::Rc4CryptoApi128, "RC4 CryptoAPI, 128-bit key"},
    {crypt::Scheme::Standard, "ECMA-376 standard, AES-128"},
    {crypt::Scheme::NonStandard, "AES-256 flagged as RC4 CryptoAPI"},
    {crypt::Scheme::Agile, "ECMA-376 agile, AES-256 and SHA-512"},
};

// Each scheme: without a password, with a wrong one, and with the right one,
// which gives the plain file's schema and every one of its rows.
TEST(EncryptedFiles, EverySchemeReadsBackWholeWithItsPasswordOnly)
{
    KW_TESTDATA_GTEST(plain, "relations.accdb");
    const Snapshot plainSnapshot = readSnapshot(plain);
    const auto plainRows = everyRow(plain, plainSnapshot);
    ASSERT_GE(plainRows.size(), 5u);
    const std::string bytes = kelvara::testing::readWholeFile(plain);
    TempFolder folder;
    for (const SchemeCase& c : kSchemes) {
        SCOPED_TRACE(c.name);
        const std::string path = folder.write("encrypted.accdb", crypt::encrypted(bytes, c.scheme, "Grün 7 kW"));
        expectItsPasswordAskedForAndChecked(path, "grün 7 kW");
        const GivenPassword right("Grün 7 kW");
        const Snapshot snapshot = readAsThePlainFile(path, plainSnapshot);
        EXPECT_TRUE(snapshot == plainSnapshot);
        EXPECT_EQ(everyRow(path, snapshot), plainRows);
    }
}

// A missing or wrong password is a PasswordError of its kind, for the file
// that wants it: what the window and the prompt ask again on.
TEST(EncryptedFiles, AMissingOrWrongPasswordIsAPasswordErrorOfItsKind)
{
    KW_TESTDATA_GTEST(plain, "relations.accdb");
    TempFolder folder;
    const std::string path = folder.write(
        "encrypted.accdb", crypt::encrypted(kelvara::testing::readWholeFile(plain), crypt::Scheme::Standard, "pw"));
    const auto kindOf = [&] {
        try {
            readSnapshot(path);
        } catch (const PasswordError& e) {
            EXPECT_EQ(e.path(), path);
            return e.kind() == PasswordError::Kind::Needed ? "needed" : "wrong";
        }
        return "none";
    };
    EXPECT_STREQ(kindOf(), "needed");
    {
        const GivenPassword wrong("PW");
        EXPECT_STREQ(kindOf(), "wrong");
    }
    // A password for another file is no password for this one; one for this
    // file wins over the one for any file.
    rememberPassword(folder.file("other.accdb"), "pw");
    EXPECT_STREQ(kindOf(), "needed");
    forgetPassword(folder.file("other.accdb"));
    const GivenPassword wrongForAny("nope");
    rememberPassword(path, "pw");
    EXPECT_STREQ(kindOf(), "none");
    forgetPassword(path);
}

// Schemes the reader can't read are named, never called damage, and no
// password is asked for them.
TEST(EncryptedFiles, AnUnknownSchemeIsNamed)
{
    KW_TESTDATA_GTEST(plain, "relations.accdb");
    const std::string bytes = kelvara::testing::readWholeFile(plain);
    TempFolder folder;
    struct Case {
        std::string file;
        const char* scheme;
    };
    std::string extensible = bytes;
    crypt::writeHeader(extensible, crypt::le16(4) + crypt::le16(3) + crypt::le32(0x10) + std::string(64, '\0'));
    std::string des = bytes;
    crypt::encryptAgile(des, crypt::utf16("pw"), 10, {"DES", "SHA512", false});
    std::string whirlpool = bytes;
    crypt::encryptAgile(whirlpool, crypt::utf16("pw"), 10, {"AES", "WHIRLPOOL", false});
    std::string certificate = bytes;
    crypt::encryptAgile(certificate, crypt::utf16("pw"), 10, {"AES", "SHA512", true});
    std::string version9 = bytes;
    crypt::writeHeader(version9, crypt::le16(9) + crypt::le16(9) + std::string(8, '\0'));
    std::string cut = bytes;
    crypt::writeHeader(cut, crypt::le16(4) + crypt::le16(2) + crypt::le32(0x24) + crypt::le32(400));
    const Case cases[] = {
        {extensible, "extensible encryption (version 4.3)"},
        {des, "agile encryption with the cipher DES (256 bits)"},
        {whirlpool, "agile encryption with the hash WHIRLPOOL"},
        {certificate, "agile encryption with a certificate instead of a password"},
        {version9, "Office encryption of version 9.9"},
        {cut, "encryption whose description is cut short"},
    };
    const GivenPassword given("pw");
    for (const Case& c : cases) {
        const std::string path = folder.write("unknown.accdb", c.file);
        EXPECT_EQ(errorOf(path), "The file '" + path + "' is encrypted with a scheme this program can't read: " +
                                     c.scheme);
    }
}

// A Jet 4 file with a database password: the pages are plain, but the
// password is asked for and checked against the header, as Jet does.
TEST(EncryptedFiles, AJet4DatabasePasswordIsAskedForAndChecked)
{
    KW_TESTDATA_GTEST(plain, "linkee.mdb");
    TempFolder folder;
    const std::string path =
        folder.write("protected.mdb", crypt::withDatabasePassword(kelvara::testing::readWholeFile(plain), "Secret20"));
    expectItsPasswordAskedForAndChecked(path, "secret20");
    const GivenPassword right("Secret20");
    const Snapshot snapshot = readSnapshot(path);
    EXPECT_EQ(snapshot.tableDef("Parts").fields.size(), 3u);
    // The plain file asks for nothing, whatever password is about.
    EXPECT_NO_THROW(readSnapshot(plain));
}

// Jet 3 and Jet 4 pages coded by Jet itself, which takes no password: read
// as the plain file, every row too, and no password is asked for.
TEST(EncryptedFiles, JetPageCodingReadsAsThePlainFile)
{
    for (const char* name : {"nwind.mdb", "relations.mdb"}) {
        SCOPED_TRACE(name);
        KW_TESTDATA_GTEST(plain, name);
        const Snapshot plainSnapshot = readSnapshot(plain);
        TempFolder folder;
        const std::string path =
            folder.write(name, crypt::withPageCoding(kelvara::testing::readWholeFile(plain), 0x2C6B93E1));
        ASSERT_NE(kelvara::testing::readWholeFile(path).substr(4096, 2048),
                  kelvara::testing::readWholeFile(plain).substr(4096, 2048)); // coded
        const Snapshot snapshot = readAsThePlainFile(path, plainSnapshot);
        EXPECT_TRUE(snapshot == plainSnapshot);
        const auto plainRows = everyRow(plain, plainSnapshot);
        ASSERT_GE(plainRows.size(), 5u);
        EXPECT_EQ(everyRow(path, snapshot), plainRows);
    }
}

// A linked file encrypted with a password of its own: the opened file reads,
// the linked table carries the error, and the snapshot names the linked file
// as wanting a password (of its kind, linked from the opened file); with that
// file's own password the linked table reads, rows too.
TEST(EncryptedFiles, ALinkedFileWantsItsOwnPassword)
{
    KW_TESTDATA_GTEST(linker, "linkerTestV2007.accdb");
    KW_TESTDATA_GTEST(linkee, "linkeeTest.accdb");
    TempFolder folder;
    const std::string opened = folder.write(
        "linker.accdb", crypt::encrypted(kelvara::testing::readWholeFile(linker), crypt::Scheme::Rc4CryptoApi128, "outer"));
    // The link names Z:\jackcess_test\linkeeTest.accdb; the file lies beside.
    const std::string linked = folder.write(
        "linkeeTest.accdb", crypt::encrypted(kelvara::testing::readWholeFile(linkee), crypt::Scheme::Agile, "inner"));
    const GivenPassword outer("outer", opened);
    struct Case {
        const char* given; // for the linked file, or none
        std::vector<LockedLinkedFile> locked;
        const char* message;
    };
    const Case cases[] = {
        {"", {{linked, false}}, "The file '{linked}' is encrypted with a password: set KELVARA_PASSWORD, give "
                                "--password-file FILE, or open it in the window"},
        {"outer", {{linked, true}}, "The password for '{linked}' is not right"},
        {"inner", {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        const GivenPassword given(c.given, linked);
        const Snapshot snapshot = readSnapshot(opened);
        EXPECT_EQ(snapshot.lockedLinkedFiles, c.locked);
        const std::vector<PasswordError> wanted = linkedFilePasswordErrors(snapshot);
        ASSERT_EQ(wanted.size(), c.locked.size());
        EXPECT_EQ(snapshot.tableDef("Table1").fields.size(), 2u);
        if (wanted.empty()) {
            EXPECT_EQ(snapshot.tableDef("Table2").fields.size(), 2u);
            Collector rows;
            EXPECT_TRUE(readTableRows(opened, "Table2", {"ID", "Field1"}, rows).complete);
            EXPECT_EQ(rows.lines, std::vector<std::string>{"1|bar|"});
            continue;
        }
        std::string message = c.message;
        message.replace(message.find("{linked}"), 8, linked);
        EXPECT_EQ(wanted[0].what(), message);
        EXPECT_EQ(wanted[0].path(), linked);
        EXPECT_EQ(wanted[0].linkedFrom(), opened);
        EXPECT_EQ(wanted[0].kind(), c.locked[0].passwordWrong ? PasswordError::Kind::Wrong : PasswordError::Kind::Needed);
        EXPECT_NE(snapshot.tableDef("Table2").error.find("The linked file 'Z:\\jackcess_test\\linkeeTest.accdb' "),
                  std::string::npos);
    }
}

} // namespace

// The reader loads its codecs module (libgcrypt's calls) only for an
// encrypted file, from beside the reader program. Where it is missing or is
// not the module the reader was built with (here stand-ins beside a copy of
// the reader), a plain file still reads, and the encrypted one says what is
// missing instead of calling the file damaged.
TEST(EncryptedFiles, WithoutItsCryptographyLibraryTheReaderSaysWhatIsMissing)
{
    KW_TESTDATA_GTEST(plain, "relations.accdb");
    TempFolder folder;
    const std::string path = folder.write(
        "encrypted.accdb", crypt::encrypted(kelvara::testing::readWholeFile(plain), crypt::Scheme::Standard, "pw"));
    const GivenPassword given("pw");
    struct Case {
        const char* standIn; // empty: no module
        std::string missing;
    };
    const Case cases[] = {
        {"", " can't be loaded: "},
        {KW_STAND_IN_CODECS_FOLDER "/no-entry", " has no function kelvara_reader_codecs"},
        {KW_STAND_IN_CODECS_FOLDER "/other-version", " is of another version than the reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.standIn);
        TempFolder readerFolder;
        ReaderOptions options;
        options.readerExecutable = readerFolder.file("kelvara-schema-reader");
        std::filesystem::copy_file(kelvara::testing::besideThisTest("kelvara-schema-reader"), options.readerExecutable);
        const std::string module = readerFolder.file("kelvara-reader-codecs.so");
        if (*c.standIn)
            std::filesystem::copy_file(std::string(c.standIn) + "/kelvara-reader-codecs.so", module);
        EXPECT_NO_THROW(readSnapshot(plain, options));
        std::string error = "(no error)";
        try {
            readSnapshot(path, options);
        } catch (const SchemaError& e) {
            error = e.what();
        }
        const std::string expected = "The file '" + path +
                                     "' is encrypted with a scheme this program can't read: encryption, and the "
                                     "library that decrypts it is missing: " +
                                     module + c.missing;
        EXPECT_EQ(error.substr(0, expected.size()), expected);
    }
    EXPECT_NO_THROW(readSnapshot(path));
}
