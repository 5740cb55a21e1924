// The reader's run (reader_main.cpp), as the reader program and the reader
// module start it.
#pragma once

#include <string>

namespace kelvara::schema::jet {

// Reads as kelvara-schema-reader with these arguments does, and ends the
// process (the status it returns is for a mistaken call). reader is the
// reader program, which reads each linked file.
int readerMain(int argc, char** argv, const std::string& reader);

// This program's path when it is the reader.
std::string readerProgram();

} // namespace kelvara::schema::jet
