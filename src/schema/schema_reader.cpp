#include "schema/schema_reader.h"

namespace kelvara::schema {

Snapshot readSnapshot(const std::string& path, const ReaderOptions&)
{
    throw SchemaError("The file '" + path + "' could not be read: the schema reader is not built yet.");
}

} // namespace kelvara::schema
