/*
 * Builds a small lending library in memory and writes it out as a Jet 4 database. Short helpers
 * shape fields, indexes and values; the table functions combine them into definitions, and the row
 * functions supply the matching data. sampleLibrary puts both halves together, and
 * writeSampleLibrary feeds them to Jet4Writer one table at a time. The parts agree only by
 * position and spelling: a table's rows stand at the table's index, a row's values follow the
 * order of its fields, and queries, indexes and relations refer to fields by name.
 */
#include "jetwriter/sample_library.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace kelvara::jetwriter {
namespace {

using schema::Field;
using schema::Index;
using schema::Relation;
using schema::TableDef;
using schema::Value;
using schema::ValueKind;

// A field as the reader shows one: fixed-size types with dbFixedField, the
// others variable; the size in DAO's units.
Field field(std::string name, int type, std::int64_t size = 0)
{
    Field f;
    f.name = std::move(name);
    f.type = type;
    f.size = size;
    // Text, Memo, OLE and Binary count as variable; any other type passed in falls through to
    // fixed, so a new variable type has to be added to this test.
    const bool variable = type == schema::dbText || type == schema::dbMemo || type == schema::dbLongBinary ||
                          type == schema::dbBinary;
    f.attributes = variable ? schema::dbVariableField : schema::dbFixedField;
    return f;
}

// The flag is or-ed in, so the fixed-field attribute that field() sets for a Long stays beside it.
Field counter(std::string name)
{
    Field f = field(std::move(name), schema::dbLong, 4);
    f.attributes |= schema::dbAutoIncrField;
    return f;
}

// Like the three helpers after it, takes the field by value and hands it back changed, so calls
// nest in any order around field(), as in required(withDefault(field(...), "0")).
Field required(Field f)
{
    f.required = true;
    return f;
}

// The value is an expression in Access syntax, not the bare value: a text default carries its own
// quotes ("\"England\""), while =Date() is worked out when a record is added.
Field withDefault(Field f, std::string value)
{
    f.defaultValue = std::move(value);
    return f;
}

Field withRule(Field f, std::string rule, std::string text)
{
    f.validationRule = std::move(rule);
    f.validationText = std::move(text);
    return f;
}

Field zeroLengthAllowed(Field f)
{
    f.allowZeroLength = true;
    return f;
}

// The field list is in DAO's form: + for ascending or - for descending before each name, with
// semicolons between them, as in "+AuthorID;-Published".
Index primaryKey(std::string fields)
{
    return {.name = "PrimaryKey", .fields = std::move(fields), .primary = true, .unique = true, .required = true};
}

Index plain(std::string name, std::string fields)
{
    return {.name = std::move(name), .fields = std::move(fields)};
}

// The indexes Access makes for an enforced relation: on the referring side
// the relation's name, on the primary side ".rB" (unique, required).
Index referring(std::string name, std::string fields)
{
    // The name has to repeat that of the relation in sampleLibrary, for example "AuthorsBooks" in
    // Books. The index isn't unique, since many books may share one author.
    return {.name = std::move(name), .fields = std::move(fields), .foreign = true};
}

Index referred(std::string fields)
{
    // Authors, Books and Members each carry one, because a relation points at their key; Loans has
    // none, as no relation refers to it.
    return {.name = ".rB", .fields = std::move(fields), .unique = true, .required = true, .foreign = true};
}

Value text(std::string s) { return Value::textual(ValueKind::Text, std::move(s)); }
Value date(std::string s) { return Value::textual(ValueKind::DateTime, std::move(s)); }
// The string holds raw bytes, not digits or text; its length travels with it, so zero bytes such
// as those in a picture's header are kept.
Value binary(std::string s) { return Value::textual(ValueKind::Binary, std::move(s)); }
Value guid(std::string s) { return Value::textual(ValueKind::Guid, std::move(s)); }
Value decimal(std::string s) { return Value::textual(ValueKind::Decimal, std::move(s)); }
// Currency counts ten-thousandths, so cents are multiplied by 100: 799 cents become 79900, which
// is 7.99.
Value money(std::int64_t cents) { return Value::currency(cents * 100); }

TableDef authors()
{
    TableDef t;
    t.name = "Authors";
    // The order here is the order authorRows must give its values in; the same holds for each
    // table function and its row function.
    t.fields = {counter("AuthorID"), required(field("Name", schema::dbText, 60)),
                withDefault(zeroLengthAllowed(field("Country", schema::dbText, 40)), "\"England\""),
                field("Born", schema::dbDate, 8), zeroLengthAllowed(field("Biography", schema::dbMemo))};
    t.indexes = {primaryKey("+AuthorID"), plain("Name", "+Name"), referred("+AuthorID")};
    return t;
}

TableDef books()
{
    TableDef t;
    t.name = "Books";
    Field isbn = field("ISBN", schema::dbText, 13);
    // Assigned rather than or-ed, so that the variable-field attribute set by field() goes away.
    // The sample's ISBNs have 13 characters and fill the column exactly.
    isbn.attributes = schema::dbFixedField; // fixed length: padded with spaces
    Field discount = withDefault(field("Discount", schema::dbDecimal, 17), "0");
    // Five digits in all, two of them after the point, so the column holds up to 999.99; the
    // sample's 12.75 and 5.5 fit.
    discount.precision = 5;
    discount.scale = 2;
    t.fields = {counter("BookID"),
                isbn,
                required(field("Title", schema::dbText, 120)),
                required(field("AuthorID", schema::dbLong, 4)),
                withRule(field("Published", schema::dbDate, 8), ">=#1/1/1450#", "Printed books came after 1450."),
                withRule(field("Pages", schema::dbInteger, 2), ">0", "A book has at least one page."),
                withRule(withDefault(field("Price", schema::dbCurrency, 8), "0"), ">=0", "A price is never negative."),
                field("Rating", schema::dbSingle, 4),
                field("Weight", schema::dbDouble, 8),
                withDefault(field("Shelf", schema::dbByte, 1), "1"),
                withDefault(field("InPrint", schema::dbBoolean, 1), "Yes"),
                discount,
                field("CatalogID", schema::dbGUID, 16),
                field("Barcode", schema::dbBinary, 8),
                field("Cover", schema::dbLongBinary),
                zeroLengthAllowed(field("Summary", schema::dbMemo))};
    Index isbnIndex = plain("ISBN", "+ISBN");
    isbnIndex.unique = true;
    // Lets books without an ISBN stay out of the unique index; the Beowulf row has a Null there.
    isbnIndex.ignoreNulls = true;
    t.indexes = {primaryKey("+BookID"), isbnIndex, plain("AuthorNewest", "+AuthorID;-Published"),
                 plain("Title", "+Title"), referring("AuthorsBooks", "+AuthorID"), referred("+BookID")};
    return t;
}

TableDef members()
{
    TableDef t;
    t.name = "Members";
    t.fields = {counter("MemberID"), required(field("Name", schema::dbText, 60)),
                withRule(field("Email", schema::dbText, 80), "Is Null Or Like \"*@*\"", "An e-mail address holds an @."),
                withDefault(field("Joined", schema::dbDate, 8), "=Date()"),
                withDefault(field("Active", schema::dbBoolean, 1), "Yes")};
    Index email = plain("Email", "+Email");
    email.unique = true;
    // As with the ISBN, members without an address are left out of the unique index; member 3 has
    // none.
    email.ignoreNulls = true;
    t.indexes = {primaryKey("+MemberID"), email, referred("+MemberID")};
    return t;
}

TableDef loans()
{
    TableDef t;
    t.name = "Loans";
    t.fields = {counter("LoanID"),
                required(field("BookID", schema::dbLong, 4)),
                required(field("MemberID", schema::dbLong, 4)),
                required(withDefault(field("LoanedOn", schema::dbDate, 8), "=Now()")),
                field("DueOn", schema::dbDate, 8),
                withRule(field("ReturnedOn", schema::dbDate, 8), "Is Null Or >=#1/1/2000#",
                         "The library opened in 2000."),
                withDefault(field("Fee", schema::dbCurrency, 8), "0")};
    t.indexes = {primaryKey("+LoanID"), plain("MemberNewest", "+MemberID;-LoanedOn"), referring("BooksLoans", "+BookID"),
                 referring("MembersLoans", "+MemberID")};
    return t;
}

Relation relation(std::string name, std::string table, std::string foreignTable, std::string fieldName,
                  std::int64_t attributes)
{
    // The key has the same name in both tables, so one name serves both sides. It is copied twice
    // and not moved, since a move for the first side could leave the second empty.
    return {.name = std::move(name),
            .table = std::move(table),
            .foreignTable = std::move(foreignTable),
            .fields = {{.name = fieldName, .foreignName = fieldName}},
            .attributes = attributes};
}

// Saved queries in the form DAO gives their text: a select with a join, one
// with parameters, totals, a crosstab, a union, an update, a delete, an
// append and a make-table query.
std::vector<schema::QueryDef> queries()
{
    // Each entry is a name and its SQL, with lines ended by CR LF. The names in the SQL have to
    // match the table functions. [Loan Archive] is not one of the sample's tables: "Make Loan
    // Archive" creates it, so that query has to run before "Returned Loans to Archive" has a
    // target.
    return {
        {"Books by Author",
         "SELECT Authors.Name, Books.Title, Books.Published, Books.Price\r\n"
         "FROM Authors INNER JOIN Books ON Authors.AuthorID = Books.AuthorID\r\n"
         "ORDER BY Authors.Name, Books.Published;\r\n"},
        {"Loans Between Dates",
         "PARAMETERS [From Date] DateTime, [To Date] DateTime;\r\n"
         "SELECT Members.Name, Books.Title, Loans.LoanedOn, Loans.ReturnedOn\r\n"
         "FROM Members INNER JOIN (Books INNER JOIN Loans ON Books.BookID = Loans.BookID) ON Members.MemberID = Loans.MemberID\r\n"
         "WHERE (((Loans.LoanedOn) Between [From Date] And [To Date]));\r\n"},
        {"Loans per Book",
         "SELECT Books.Title, Count(Loans.LoanID) AS Loans, Sum(Loans.Fee) AS Fees\r\n"
         "FROM Books LEFT JOIN Loans ON Books.BookID = Loans.BookID\r\n"
         "GROUP BY Books.Title\r\n"
         "HAVING (((Count(Loans.LoanID))>0));\r\n"},
        {"Loans by Month",
         "TRANSFORM Count(Loans.LoanID) AS CountOfLoanID\r\n"
         "SELECT Members.Name\r\n"
         "FROM Members INNER JOIN Loans ON Members.MemberID = Loans.MemberID\r\n"
         "GROUP BY Members.Name\r\n"
         "PIVOT Format([LoanedOn],\"yyyy-mm\");\r\n"},
        {"Everyone",
         "SELECT Name, \"Author\" AS Kind\r\n"
         "FROM Authors\r\n"
         "UNION SELECT Name, \"Member\"\r\n"
         "FROM Members\r\n"
         "ORDER BY Name;\r\n"},
        {"Mark Returned",
         "PARAMETERS [Loan Number] Long;\r\n"
         "UPDATE Loans\r\n"
         "SET Loans.ReturnedOn = Date()\r\n"
         "WHERE (((Loans.LoanID)=[Loan Number]));\r\n"},
        {"Forget Inactive Members",
         "DELETE Members.*\r\n"
         "FROM Members\r\n"
         "WHERE (((Members.Active)=No));\r\n"},
        {"Returned Loans to Archive",
         "INSERT INTO [Loan Archive] (BookID, MemberID, LoanedOn, ReturnedOn)\r\n"
         "SELECT Loans.BookID, Loans.MemberID, Loans.LoanedOn, Loans.ReturnedOn\r\n"
         "FROM Loans\r\n"
         "WHERE (((Loans.ReturnedOn) Is Not Null));\r\n"},
        {"Make Loan Archive",
         "SELECT Loans.BookID, Loans.MemberID, Loans.LoanedOn, Loans.ReturnedOn INTO [Loan Archive]\r\n"
         "FROM Loans\r\n"
         "WHERE (((Loans.ReturnedOn) Is Not Null));\r\n"},
    };
}

// A small picture's bytes (an uncompressed 24-bit BMP of w x h, a
// gradient), as an OLE field holds a cover scan.
std::string picture(int w, int h, int tint)
{
    // BMP rows are padded to a multiple of four bytes: a width of 5 needs 15 bytes and takes (15 +
    // 3) / 4 * 4 = 16. The widths used here, 12 and 64, give 36 and 192 with no padding.
    const int rowBytes = (w * 3 + 3) / 4 * 4;
    const std::uint32_t dataSize = static_cast<std::uint32_t>(rowBytes * h);
    // The pixels follow a 14-byte file header and a 40-byte info header, hence 54. The 64 x 48
    // cover takes 54 + 192 * 48 = 9270 bytes, a 12 x 16 one 54 + 36 * 16 = 630.
    const std::uint32_t fileSize = 54 + dataSize;
    std::string bytes = "BM";
    // Writes the low byte first, as BMP wants, whatever the byte order of the machine: 54 becomes
    // 36 00 00 00 in hex.
    auto put32 = [&](std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
    };
    auto put16 = [&](std::uint16_t v) {
        bytes.push_back(static_cast<char>(v & 0xFF));
        bytes.push_back(static_cast<char>(v >> 8));
    };
    // From here to the pixels the order of the calls is the file layout: size, reserved, offset of
    // the pixels, then the info header from its own size (40) to the two colour counts. A call
    // moved, or put16 swapped for put32, shifts everything after it.
    put32(fileSize);
    put32(0);
    put32(54);
    put32(40);
    put32(static_cast<std::uint32_t>(w));
    // A positive height means that rows are stored from the bottom up, so y = 0 below is the
    // bottom line of the picture.
    put32(static_cast<std::uint32_t>(h));
    put16(1);
    put16(24);
    put32(0);
    put32(dataSize);
    put32(2835);
    put32(2835);
    put32(0);
    put32(0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // The bytes of a pixel go blue, green, red. Blue wraps at 256 instead of stopping:
            // with w = 64 and tint = 90, x = 41 gives 253 and x = 42 gives 257, stored as 1.
            bytes.push_back(static_cast<char>((x * 255 / w + tint) & 0xFF));
            bytes.push_back(static_cast<char>((y * 255 / h) & 0xFF));
            bytes.push_back(static_cast<char>(tint & 0xFF));
        }
        // Fills the row up to rowBytes; without it the next row would start too early wherever w *
        // 3 is no multiple of four.
        bytes.append(static_cast<std::size_t>(rowBytes - w * 3), '\0');
    }
    return bytes;
}

std::vector<schema::Row> authorRows()
{
    // Sixty lines of 85 or 86 characters, 5151 in all, so that one Memo is longer than a 4096-byte
    // page.
    std::string biography;
    for (int i = 1; i <= 60; ++i)
        biography += "Chapter " + std::to_string(i) +
                          ": letters, journals and a long walk through the Lake District, told again.\r\n";
    // The rows cover the edge cases of the columns: birth dates before 1899-12-30, Jet's day zero,
    // text outside Latin script, and both kinds of missing biography, a zero-length text for
    // author 4 and Null for author 6. The ids are written out because bookRows refers to them.
    return {
        {Value::whole(1), text("Jane Austen"), text("England"), date("1775-12-16 00:00:00"),
         text("Wrote six novels of manners; \"Pride and Prejudice\" came out in 1813.")},
        {Value::whole(2), text("Fyodor Dostoevsky"), text("Russia"), date("1821-11-11 00:00:00"),
         text("Фёдор Михайлович Достоевский: novelist of Saint Petersburg.")},
        {Value::whole(3), text("Mary Shelley"), text("England"), date("1797-08-30 00:00:00"), text(biography)},
        {Value::whole(4), text("Gabriel García Márquez"), text("Colombia"), date("1927-03-06 00:00:00"), text("")},
        {Value::whole(5), text("Murasaki Shikibu"), text("Japan"), Value::null(), text("紫式部, lady-in-waiting at the Heian court.")},
        {Value::whole(6), text("Anonymous"), text(""), Value::null(), Value::null()},
    };
}

std::vector<schema::Row> bookRows()
{
    // One book in plain C++ types. A null pointer, or a zero in pages, priceCents, rating or
    // weight, stands for Null in the row; shelf and inPrint are stored as they are.
    struct Book {
        const char* isbn;
        const char* title;
        int author;
        const char* published;
        int pages;
        std::int64_t priceCents;
        float rating;
        double weight;
        int shelf;
        bool inPrint;
        const char* discount;
    };
    // A book's id is its place in this list, counted from 1. Inserting or moving an entry changes
    // which book the loans in loanRows refer to, and which one gets the long summary (7) and the
    // large cover (5).
    static const Book kBooks[] = {
        {"9780141439518", "Pride and Prejudice", 1, "1813-01-28 00:00:00", 480, 799, 4.5f, 0.32, 1, true, "0"},
        {"9780141439587", "Emma", 1, "1815-12-23 00:00:00", 512, 899, 4.0f, 0.35, 1, true, "10"},
        {"9780141439662", "Persuasion", 1, "1817-12-20 00:00:00", 272, 699, 4.25f, 0.21, 1, false, "0"},
        {"9780140449136", "Crime and Punishment", 2, "1866-01-01 00:00:00", 720, 1250, 4.75f, 0.55, 2, true, "5.5"},
        {"9780374528379", "The Brothers Karamazov", 2, "1880-11-01 00:00:00", 796, 1800, 5.0f, 0.73, 2, true, "0"},
        {"9780141439471", "Frankenstein", 3, "1818-01-01 00:00:00", 280, 599, 4.0f, 0.2, 3, true, "12.75"},
        {"9780060883287", "One Hundred Years of Solitude", 4, "1967-05-30 00:00:00", 417, 1699, 4.5f, 0.45, 3, true, "0"},
        {"9780140449945", "The Tale of Genji", 5, "1925-01-01 00:00:00", 1216, 2500, 3.5f, 1.1, 4, true, "0"},
        {nullptr, "Beowulf (a copy without an ISBN)", 6, nullptr, 0, 0, 0, 0, 5, false, nullptr},
    };
    std::vector<schema::Row> rows;
    int id = 0;
    for (const Book& book : kBooks) {
        ++id;
        std::string summary = std::string("A copy of \"") + book.title + "\" from the sample library.";
        // Adds 200 sentences of 56 characters, for the years 1820 to 2019, which makes this
        // summary over 11,000 characters long.
        if (id == 7)
            for (int i = 0; i < 200; ++i)
                summary += " Macondo, year " + std::to_string(1820 + i) + ": rain, and the Buendía family again.";
        // The id is padded to two digits to keep the last group of the GUID at twelve: book 7 ends
        // in 00C04FC96407. Ids above 99 would make it too long.
        const std::string catalog = "6F9619FF-8B86-D011-B42D-00C04FC964" + std::string(id < 10 ? "0" : "") +
                                    std::to_string(id);
        std::string barcode;
        // The sum may pass 255 and keeps only its low byte: book 9 starts with 279, stored as 23.
        for (int i = 0; i < 8; ++i)
            barcode.push_back(static_cast<char>(id * 31 + i * 7));
        // The order is that of the fields in books(). Pointers are tested before text, date or
        // decimal sees them, as a std::string can't be made from a null pointer. A page count of 0
        // becomes Null, since 0 would contradict the column's rule >0. For the cover, book 5 has
        // to be tested before the odd ids, being odd itself; even ids get Null.
        schema::Row row = {
            Value::whole(id),
            book.isbn ? text(book.isbn) : Value::null(),
            text(book.title),
            Value::whole(book.author),
            book.published ? date(book.published) : Value::null(),
            book.pages ? Value::whole(book.pages) : Value::null(),
            book.priceCents ? money(book.priceCents) : Value::null(),
            book.rating > 0 ? Value::single(book.rating) : Value::null(),
            book.weight > 0 ? Value::real64(book.weight) : Value::null(),
            Value::whole(book.shelf),
            Value::boolean(book.inPrint),
            book.discount ? decimal(book.discount) : Value::null(),
            guid(catalog),
            binary(barcode),
            // A small cover on every other book, one large enough for a chain
            // of pages.
            id == 5 ? binary(picture(64, 48, 90)) : id % 2 ? binary(picture(12, 16, id * 20)) : Value::null(),
            text(summary),
        };
        rows.push_back(std::move(row));
    }
    return rows;
}

std::vector<schema::Row> memberRows()
{
    // Member 4 is the only inactive one, so "Forget Inactive Members" selects that row, and the
    // cascade on MembersLoans takes loan 7 with it.
    return {
        {Value::whole(1), text("Ada Byron"), text("ada@example.org"), date("2001-09-12 00:00:00"), Value::boolean(true)},
        {Value::whole(2), text("Kwame Mensah"), text("kwame@example.org"), date("2015-02-01 00:00:00"), Value::boolean(true)},
        {Value::whole(3), text("Zoë Lefèvre"), Value::null(), date("2019-06-30 00:00:00"), Value::boolean(true)},
        {Value::whole(4), text("Ravi Iyer"), text("ravi@example.org"), date("2020-01-15 00:00:00"), Value::boolean(false)},
        {Value::whole(5), text("Sofia O'Neill"), text("sofia@example.org"), date("2023-11-03 00:00:00"), Value::boolean(true)},
    };
}

std::vector<schema::Row> loanRows()
{
    // One loan; a null returned means that the book is still out. Unlike a book's price, a fee of
    // 0 is stored as zero and not as Null.
    struct Loan {
        int book, member;
        const char* on;
        const char* due;
        const char* returned;
        std::int64_t feeCents;
    };
    // book and member are ids from bookRows (1 to 9) and memberRows (1 to 5); a number outside
    // them would break the enforced relations. The two loans returned after their due date are the
    // ones with a fee.
    static const Loan kLoans[] = {
        {1, 1, "2024-01-05 10:15:00", "2024-01-26 00:00:00", "2024-01-20 16:40:00", 0},
        {4, 1, "2024-02-02 11:00:00", "2024-02-23 00:00:00", "2024-03-01 09:30:00", 150},
        {6, 2, "2024-02-10 14:20:00", "2024-03-02 00:00:00", "2024-02-28 12:00:00", 0},
        {7, 3, "2024-03-15 09:05:00", "2024-04-05 00:00:00", nullptr, 0},
        {2, 5, "2024-03-18 17:45:00", "2024-04-08 00:00:00", "2024-04-02 10:10:00", 0},
        {5, 2, "2024-04-01 12:30:00", "2024-04-22 00:00:00", "2024-05-10 15:00:00", 450},
        {1, 4, "2024-04-03 08:50:00", "2024-04-24 00:00:00", "2024-04-20 11:11:00", 0},
        {8, 5, "2024-04-20 13:00:00", "2024-05-11 00:00:00", nullptr, 0},
        {3, 3, "2024-05-02 10:00:00", "2024-05-23 00:00:00", nullptr, 0},
    };
    std::vector<schema::Row> rows;
    int id = 0;
    for (const Loan& loan : kLoans)
        rows.push_back({Value::whole(++id), Value::whole(loan.book), Value::whole(loan.member), date(loan.on),
                        date(loan.due), loan.returned ? date(loan.returned) : Value::null(), money(loan.feeCents)});
    return rows;
}

} // namespace

SampleDatabase sampleLibrary()
{
    SampleDatabase sample;
    // The order here sets the index of each table, and sample.rows below has to follow it:
    // authors, books, loans, members.
    sample.database.tables = {authors(), books(), loans(), members()};
    sample.database.queries = queries();
    // Each relation needs its pair of indexes in the table functions: one with the relation's name
    // in the second table and ".rB" in the first. Attributes of 0 leave the relation enforced but
    // without cascades.
    sample.database.relations = {
        relation("AuthorsBooks", "Authors", "Books", "AuthorID", schema::dbRelationUpdateCascade),
        relation("BooksLoans", "Books", "Loans", "BookID", 0),
        relation("MembersLoans", "Members", "Loans", "MemberID", schema::dbRelationDeleteCascade),
    };
    sample.rows = {authorRows(), bookRows(), loanRows(), memberRows()};
    return sample;
}

std::vector<std::string> writeSampleLibrary(const std::string& path)
{
    // O_TRUNC empties an existing file at once, before the sample is built.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        throw std::runtime_error("Could not open '" + path + "' for writing: " + std::strerror(errno));
    const SampleDatabase sample = sampleLibrary();
    // Declared outside the try block because the writer, which supplies the notes, is gone by the
    // time they are returned.
    std::vector<std::string> notes;
    try {
        // The writer lives inside the try block, so it is destroyed before the descriptor is
        // closed on either way out, while sample outlives it.
        Jet4Writer writer(fd, path, sample.database);
        // t numbers the table in both sample.rows and database.tables. Each table gets its rows
        // and is ended before the next begins, and finish() comes after the last one.
        for (std::size_t t = 0; t < sample.rows.size(); ++t) {
            writer.putRows(t, sample.rows[t]);
            writer.endTable(t);
        }
        writer.finish();
        notes = writer.notes();
    } catch (...) {
        ::close(fd);
        throw;
    }
    // The result is checked because a write error may be reported only on closing; ignoring it
    // could pass off an incomplete file as written.
    if (::close(fd) != 0)
        throw std::runtime_error("Could not write '" + path + "': " + std::strerror(errno));
    return notes;
}

} // namespace kelvara::jetwriter
