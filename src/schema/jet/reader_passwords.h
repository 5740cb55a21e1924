// The passwords this run of the reader was given on its standard input
// (schema/passwords.h): the one for each file it opens, and the same list
// for the runs it starts for linked files. Wiped when the read is done.
#pragma once

#include <string>

namespace kelvara::schema::jet {

// Reads the list from standard input (nothing there: no passwords).
void takeReaderPasswords(int fd);
// The password for the file at path: its own (the same file, by its real
// path), else the one for any file; null when there is neither. Valid
// until the list is wiped.
const std::string* readerPasswordFor(const std::string& path);
// The list as it came, for a run of the reader for a linked file.
const std::string& readerPasswordInput();
// Overwrites every copy of the list.
void wipeReaderPasswords();

} // namespace kelvara::schema::jet
