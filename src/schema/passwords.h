// The passwords of encrypted database files, for this run of the program
// only: never saved, never printed, never put on a command line. The
// program remembers what the user gave (KELVARA_PASSWORD, --password-file,
// a prompt, the password dialog) and hands the list to each run of the reader
// on its standard input; the reader wipes it after use.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kelvara::schema {

// One password: for the file at path, or, with an empty path, for any
// encrypted file that has none of its own (the opened file and its linked
// files alike).
struct FilePassword {
    std::string path;
    std::string password;
};

// Remembers password for path (empty: any file), in place of one before.
void rememberPassword(const std::string& path, const std::string& password);
// Forgets the password of path (empty: the one for any file).
void forgetPassword(const std::string& path);
// Whether a password is remembered for path itself, or for any file.
bool hasPasswordFor(const std::string& path);

// The remembered passwords in the form the reader takes on its standard
// input (empty when there are none).
std::string passwordInputForReader();

// That form: each path and password followed by a NUL (neither holds one).
std::string encodePasswords(const std::vector<FilePassword>& passwords);
std::vector<FilePassword> decodePasswords(std::string_view input);

// Overwrites the text's bytes, then empties it.
void wipeText(std::string& text);

} // namespace kelvara::schema
