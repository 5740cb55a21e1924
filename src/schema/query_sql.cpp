/*
 * Gives an empty string whatever rows are passed in.
 */
#include "schema/query_sql.h"

namespace kelvara::schema {

std::string rebuildQuerySql(const std::vector<QueryRow>&)
{
    return {};
}

} // namespace kelvara::schema
