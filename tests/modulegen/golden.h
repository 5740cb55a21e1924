// Expected module text, written out by hand.
#pragma once

#include <string>
#include <vector>

namespace golden {

// The auxiliary block as it stands in a module with public procedures.
inline const char* const kAuxiliaryBlock = R"(Const dbCounter = -10
Const dbFixedText = -11
Const idxUnique = True
Const idxNonUnique = False
Const idxPrimary = True
Const idxNonPrimary = False

' Appends a new field 'FieldName' to a TableDef
Sub AddField (td As TableDef, ByVal FieldName As String, ByVal FieldType As Integer, ByVal Size As Integer, Optional ByVal Required As Variant, Optional ByVal AllowZeroLength As Variant, Optional ByVal DefaultValue As Variant, Optional ByVal ValidationRule As Variant, Optional ByVal ValidationText As Variant)

Dim fl As New Field
fl.Name = FieldName
If FieldType = dbCounter Then
    fl.Type = dbLong
    fl.Attributes = fl.Attributes Or dbAutoIncrField
ElseIf FieldType = dbFixedText Then
    fl.Type = dbText
    fl.Attributes = fl.Attributes Or dbFixedField
Else
    fl.Type = FieldType
End If

' AllowZeroLength
' Text and memo fields can allow zero length strings ("")
If FieldType = dbText Or FieldType = dbMemo Or FieldType = dbFixedText Then
    If Not IsMissing(AllowZeroLength) Then
        fl.AllowZeroLength = CBool(AllowZeroLength)
    End If
End If

' Required
If Not IsMissing(Required) Then
    fl.Required = CBool(Required)
End If

' DefaultValue
If Not IsMissing(DefaultValue) Then
    fl.DefaultValue = DefaultValue
End If

' Validation
If Not IsMissing(ValidationRule) Then
    fl.ValidationRule = ValidationRule
End If
If Not IsMissing(ValidationText) Then
    fl.ValidationText = ValidationText
End If

If FieldType = dbText Or FieldType = dbFixedText Then fl.Size = Size
td.Fields.Append fl

End Sub

' Appends a new index 'IndexName' to a TableDef
Sub AddIndex (td As TableDef, ByVal IndexName As String, ByVal IndexFields As String, Byval IndexPrimary As Integer, ByVal IndexUnique As Integer)

Dim idx As New Index
idx.Name = IndexName
idx.Fields = IndexFields
idx.Primary = IndexPrimary
idx.Unique = IndexUnique
td.Indexes.Append idx

End Sub

' Appends a QueryDef 'QueryName' to a database
Sub AddQueryDef (db As Database, ByVal QueryName As String, ByVal SQL As String)

Dim qd As QueryDef
On Error Resume Next
Set qd = db.CreateQueryDef(QueryName, SQL)

End Sub

)";

// The entry function of a module whose chain holds CALLS; NAME and COLLATING
// are put in by the test.
inline std::string entryFunction(const std::string& name, const std::string& collating, const std::string& message,
                                 const std::string& calls)
{
    // name stands in the header and in the assignment that returns True; message goes between the
    // quotes as it is, so the caller has to double any quotes in it. calls lands between the first
    // branch's Exit Function and Else, so it has to be whole lines, each with its line end, that
    // carry on the If block, such as "ElseIf CTable_Parts(db) = False Then" and its body. With
    // empty calls a plain If ... Else ... End If is left. Line ends are LF, ready for lines() with
    // its default.
    return "' This function creates the whole database in the file\n"
           "' 'DatabaseName'. True on success, False on error.\n"
           "' This is the function that should be called\n"
           "' from outside this module, e.g. after the user has\n"
           "' clicked Create Database from a menu\n"
           "Function " + name + " (ByVal DatabaseName as String) As Integer\n"
           "\n"
           "Dim db as Database\n"
           "\n"
           "On Error Resume Next\n"
           "Kill DatabaseName\n"
           "Err = 0\n"
           "\n"
           "Set db = WorkSpaces(0).CreateDatabase(DatabaseName, " + collating + ")\n"
           "' You could replace the above " + collating + " with:\n"
           "' dbLangSpanish, dbLangDutch, dbLangSwedfin,\n"
           "' dbLangNorwdan, or dbLangIcelandic or any other language constant\n"
           "'\n"
           "' You can also add a third parameter to CreateDatabase:\n"
           "' dbEncrypt to encrypt the database\n"
           "' dbVersion10, dbVersion11, dbVersion25 or dbVersion30 to specify the database version\n"
           "' (see VB help for CreateDatabase)\n"
           "\n"
           "\n"
           "' The process will terminate on any error\n"
           "If Err Then\n"
           "    MsgBox Error, 48, \"" + message + "\"\n"
           "    Exit Function\n" +
           calls +
           "Else\n"
           "    " + name + " = True\n"
           "End If\n"
           "\n"
           "db.Close\n"
           "\n"
           "End Function\n"
           "\n";
}

// How the module names a kind of object in a creation function.
struct ObjectWords {
    const char* heading;  // "' Creates a table called ..."
    const char* function; // the function's name before the object's
    const char* comment;  // "' Table '...' could not be read: ..."
    const char* message;  // "Could not create table '...'"
};
inline constexpr ObjectWords kTableWords{"table", "CTable_", "Table", "table"};
inline constexpr ObjectWords kQueryWords{"QueryDef", "CQuery_", "QueryDef", "query"};

// The private creation function of an object that could not be read (name,
// in the function's name as vbName): the reason as a comment, and a function
// that succeeds creating nothing; its lines up to its closing empty line.
inline std::vector<std::string> unreadObjectFunction(const ObjectWords& words, const std::string& name,
                                                     const std::string& vbName, const std::string& reason)
{
    const std::string function = words.function + vbName;
    return {"' Creates a " + std::string(words.heading) + " called '" + name + "'",
            "Private Function " + function + " (db as Database) As Integer",
            "",
            "On Error Goto " + function + "_Error",
            "' " + std::string(words.comment) + " '" + name + "' could not be read: " + reason,
            "",
            function + " = True",
            "Exit Function",
            "",
            function + "_Error:",
            "MsgBox Error, 48, \"Could not create " + std::string(words.message) + " '" + name + "'\"",
            "",
            "End Function",
            ""};
}

// Splits LF-separated text into lines (the last, empty piece after the final
// line end is dropped).
inline std::vector<std::string> lines(const std::string& text, const std::string& lineEnd = "\n")
{
    // Blank lines in the middle are kept as empty strings; empty text gives no lines at all.
    std::vector<std::string> result;
    std::size_t start = 0;
    // A text that ends in a line end leaves start at text.size(), which ends the loop before an
    // empty last piece is added.
    while (start < text.size()) {
        // lineEnd must not be empty: it would be found at start itself and start would never move
        // on.
        const auto end = text.find(lineEnd, start);
        // A last line without a line end is kept as it is.
        if (end == std::string::npos) {
            result.push_back(text.substr(start));
            break;
        }
        // "A\r\n\r\nB\r\n" split at "\r\n": the ends are found at 1, 3 and 6, start goes from 0 to
        // 3, 5 and 8, and the result is "A", "", "B".
        result.push_back(text.substr(start, end - start));
        // Steps over the whole line end, two characters for CRLF; stepping one would leave an LF
        // at the head of the next line.
        start = end + lineEnd.size();
    }
    return result;
}

} // namespace golden
