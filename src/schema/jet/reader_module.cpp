// kelvara-schema-reader.so: the reader as a module (schema/reader_module.h).
#include "schema/jet/reader_main.h"
#include "schema/reader_module.h"

extern "C" __attribute__((visibility("default"))) int kelvara_schema_reader_main(int argc, char** argv,
                                                                                  const char* reader)
{
    return kelvara::schema::jet::readerMain(argc, argv, reader);
}

// The entry has the type its callers look it up as.
[[maybe_unused]] static constexpr kelvara::schema::ReaderModuleEntry* kEntry = &kelvara_schema_reader_main;
