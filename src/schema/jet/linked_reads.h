// The linked files of a database, read side by side: each by a run of its
// own with a time limit of its own, so that slow files don't add up.
#pragma once

#include "schema/jet/jet_schema.h"

#include <atomic>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace kelvara::schema::jet {

class LinkedReads {
public:
    // Starts reading files (each once) with read, at most maxAtOnce at a time.
    LinkedReads(std::vector<std::string> files, const LinkedFileReader& read, std::size_t maxAtOnce);
    ~LinkedReads();
    LinkedReads(const LinkedReads&) = delete;
    LinkedReads& operator=(const LinkedReads&) = delete;

    // What the read of file (one of those given) came to, once it is done.
    const LinkedFileResult& result(const std::string& file);

private:
    void work();

    std::vector<std::string> files_;
    const LinkedFileReader& read_;
    std::vector<std::promise<LinkedFileResult>> promises_;
    std::vector<std::shared_future<LinkedFileResult>> results_;
    std::atomic<std::size_t> next_{0};
    std::vector<std::thread> workers_;
};

} // namespace kelvara::schema::jet
