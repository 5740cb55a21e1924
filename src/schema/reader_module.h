// The reader as a module, kelvara-schema-reader.so beside the reader
// program: what a command-line run loads in a copy of itself instead of
// starting the program (schema_reader.h). Its one entry runs the reader.
#pragma once

namespace kelvara::schema {

constexpr const char* kReaderModuleName = "kelvara-schema-reader.so";
constexpr const char* kReaderModuleEntry = "kelvara_schema_reader_main";

// Reads as the reader program with these arguments does, and ends the
// process; reader is the path of that program.
using ReaderModuleEntry = int(int argc, char** argv, const char* reader);

} // namespace kelvara::schema
