/*
 * Cuts a run of statements into parts by summing the weights of the distinct objects the open part
 * has met. Call enter() before each statement, in script order, because the sums carry over
 * between calls.
 */
#include "sqlgen/transaction_parts.h"

namespace kelvara::sqlgen {

std::string partsComment(std::size_t partRelations)
{
    return "-- This script commits in parts, each making or reading at most " + std::to_string(partRelations) +
           " relations\n"
           "-- (tables, their TOAST tables, indexes and sequences, views): in one transaction a\n"
           "-- server with default settings (max_locks_per_transaction = 64) could not lock them all.\n"
           "-- Load it with psql -v ON_ERROR_STOP=1: a load that stops at an error keeps the parts\n"
           "-- committed before it, whose tables must be dropped before it is loaded again.\n";
}

std::size_t TransactionParts::weight(const std::string& object) const
{
    const auto found = weights_.find(object);
    return found == weights_.end() ? 1 : found->second;
}

bool TransactionParts::enter(const std::vector<std::string>& objects)
{
    std::size_t added = 0;
    for (const std::string& object : objects)
        if (!open_.contains(object))
            added += weight(object);
    // With a budget of 2000 and 1990 used, 10 more still fit, but 11 begin a new part.
    const bool fresh = parts_ == 0 || (!open_.empty() && used_ + added > budget_);
    if (fresh) {
        if (parts_ > 0)
            close();
        ++parts_;
    }
    // After close() the set is empty, so objects the previous part met weigh again here.
    for (const std::string& object : objects)
        if (open_.insert(object).second)
            used_ += weight(object);
    // The very first part gives false: no part before it needs a commit.
    return fresh && parts_ > 1;
}

void TransactionParts::close()
{
    open_.clear();
    used_ = 0;
}

} // namespace kelvara::sqlgen
