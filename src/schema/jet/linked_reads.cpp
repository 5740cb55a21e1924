/*
 * Worker threads claim files through a shared counter and deliver each outcome through a promise,
 * on which result() waits.
 */
#include "schema/jet/linked_reads.h"

#include <algorithm>
#include <stdexcept>

namespace kelvara::schema::jet {

// Only a reference to read is kept, so it must outlive this object.
LinkedReads::LinkedReads(std::vector<std::string> files, const LinkedFileReader& read, std::size_t maxAtOnce)
    : files_(std::move(files)), read_(read), promises_(files_.size())
{
    for (auto& promise : promises_)
        results_.push_back(promise.get_future().share());
    // At least one worker runs even for a maxAtOnce of 0, else result() would wait forever.
    const std::size_t workers = std::min(files_.size(), std::max<std::size_t>(maxAtOnce, 1));
    for (std::size_t i = 0; i < workers; ++i)
        workers_.emplace_back([this] { work(); });
}

LinkedReads::~LinkedReads()
{
    for (auto& worker : workers_)
        worker.join();
}

void LinkedReads::work()
{
    for (std::size_t i = next_++; i < files_.size(); i = next_++) {
        try {
            promises_[i].set_value(read_(files_[i]));
        } catch (...) {
            // An exception from the read is stored and rethrown by result().
            promises_[i].set_exception(std::current_exception());
        }
    }
}

const LinkedFileResult& LinkedReads::result(const std::string& file)
{
    const auto found = std::find(files_.begin(), files_.end(), file);
    if (found == files_.end())
        throw std::logic_error("a linked file that was not read: " + file);
    return results_[static_cast<std::size_t>(found - files_.begin())].get();
}

} // namespace kelvara::schema::jet
