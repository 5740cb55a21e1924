// PostgreSQL keeps a lock on every relation a transaction makes or reads (a
// table, its TOAST table and that table's index, each index, each identity
// sequence, a view) until the transaction ends, and all sessions share one
// lock table of max_locks_per_transaction x (max_connections +
// max_prepared_transactions) entries (64 x 100 on a server with default
// settings). A schema of thousands of tables can't be made in one
// transaction there, so a load too large for one is cut into parts, each
// committed on its own.
//
// TransactionParts cuts a run of statements, each naming the objects (tables
// and views) it makes or reads, into parts that each lock at most `budget`
// relations. An object weighs what it may lock: a table all its relations
// (a statement that reads a table may lock its indexes as well), a view 1.
// The count is conservative: the server's own estimate of a table's needs
// is never more.
#pragma once

#include <cstddef>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace kelvara::sqlgen {

// A PostgreSQL script commits in parts of at most this many relations: a
// server with default settings holds 6,400 locks for all its sessions
// (64 x 100), a part takes under a third of them.
inline constexpr std::size_t kScriptPartRelations = 2000;

// The comment lines at the top of a script that commits in parts.
std::string partsComment(std::size_t partRelations);

class TransactionParts {
public:
    // weights: the relations of each object by name; an object not named weighs 1.
    TransactionParts(std::size_t budget, std::unordered_map<std::string, std::size_t> weights)
        : budget_(budget), weights_(std::move(weights))
    {
    }

    // Before a statement on `objects`: true when a new part must begin first
    // (the one open is not empty and the objects would take it over the
    // budget); the objects then count in the new part.
    bool enter(const std::vector<std::string>& objects);
    // After a commit of the caller's own: the next statement begins a part.
    void close();
    // The parts begun so far (1 for the first statement on).
    std::size_t parts() const { return parts_; }

private:
    std::size_t weight(const std::string& object) const;

    std::size_t budget_;
    std::unordered_map<std::string, std::size_t> weights_;
    std::unordered_set<std::string> open_; // the objects the open part has met
    std::size_t used_ = 0;
    std::size_t parts_ = 0;
};

} // namespace kelvara::sqlgen
