// A file written beside its destination under a temporary name and put in
// the destination's place only when it is complete: a failed write (a full
// disk, a file-size limit), a cancel or the program told to end on the way
// leaves whatever was there as it was and no partial file behind.
//
// The destination's symbolic links are followed (the file they lead to is
// replaced, keeping its permission bits); an existing path that is not a
// regular file, a read-only file, a folder that takes no new file and any of
// the files to keep (the same file through any link or relative path) are
// refused before anything is created. Messages name the path as given:
//   Could not open 'PATH' for writing: REASON
//   Could not write to 'PATH': REASON
#pragma once

#include <stdexcept>
#include <string>
#include <vector>

namespace kelvara::support {

class ReplacementError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file a destination must not be, and why: the end of "Could not open
// ... for writing: ".
struct KeptFile {
    std::string path;
    std::string reason;
};

enum class ExistingFile {
    Replace, // an existing destination is replaced
    Refuse,  // an existing destination is refused, also one that appears meanwhile
};

class ReplacementFile {
public:
    // Checks the destination and creates the temporary file (empty, open for
    // writing, with the end signals set to remove it). Throws ReplacementError
    // with nothing created.
    ReplacementFile(const std::string& path, const std::vector<KeptFile>& filesKept,
                    ExistingFile existing = ExistingFile::Replace, const std::string& existsReason = {});
    ~ReplacementFile(); // removes the temporary file unless it was put in place
    ReplacementFile(const ReplacementFile&) = delete;
    ReplacementFile& operator=(const ReplacementFile&) = delete;

    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporary_; }
    // The temporary file's descriptor; -1 after takeDescriptor().
    int descriptor() const { return fd_; }
    // Hands the descriptor over: the caller closes it.
    int takeDescriptor();

    // Flushes the temporary file to the disk and renames it into place.
    // Throws ReplacementError (and removes it) when that fails.
    void putInPlace();
    // Removes the temporary file; never throws.
    void discard() noexcept;

    static std::string openFailure(const std::string& path, const std::string& reason);
    static std::string writeFailure(const std::string& path, int error);

private:
    void release() noexcept;

    std::string path_;      // as given, for messages
    std::string target_;    // the file replaced: path_ with its links followed
    std::string temporary_; // the file written
    ExistingFile existing_;
    std::string existsReason_;
    int fd_ = -1;
    bool pending_ = false; // temporary_ exists and is not in place
    bool guarded_ = false; // the end signals remove temporary_
};

} // namespace kelvara::support
