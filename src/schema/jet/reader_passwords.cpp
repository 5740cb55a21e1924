/*
 * Holds the password list handed to one run of the reader in two forms: the text as it came, which
 * can be passed on unchanged, and the decoded entries, which lookups search by resolved path. Both
 * live in function statics, so the list must be taken before a lookup can find anything, and a
 * wipe ends both forms together.
 */
#include "schema/jet/reader_passwords.h"

#include "schema/passwords.h"

#include <string.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <vector>

namespace kelvara::schema::jet {
namespace {

std::string& input()
{
    static std::string text;
    return text;
}

std::vector<FilePassword>& passwords()
{
    static std::vector<FilePassword> list;
    return list;
}

std::string realPathOf(const std::string& path)
{
    char resolved[PATH_MAX];
    // A path that can't be resolved is kept as given, so it still matches an entry spelled the
    // same way.
    return ::realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

} // namespace

void takeReaderPasswords(int fd)
{
    std::string& text = input();
    // No list is this long; more is not ours to read.
    constexpr std::size_t kMost = std::size_t(1) << 20;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buffer, static_cast<std::size_t>(n));
        if (text.size() > kMost)
            break;
    }
    ::explicit_bzero(buffer, sizeof buffer);
    passwords() = decodePasswords(text);
    for (FilePassword& entry : passwords())
        if (!entry.path.empty())
            entry.path = realPathOf(entry.path);
}

const std::string* readerPasswordFor(const std::string& path)
{
    const std::string real = realPathOf(path);
    const FilePassword* any = nullptr;
    for (const FilePassword& entry : passwords()) {
        if (!entry.path.empty() && entry.path == real)
            return &entry.password;
        // The search goes on past an entry without a path, because the file's own entry may come
        // later and must win.
        if (entry.path.empty())
            any = &entry;
    }
    return any ? &any->password : nullptr;
}

const std::string& readerPasswordInput()
{
    return input();
}

void wipeReaderPasswords()
{
    wipeText(input());
    for (FilePassword& entry : passwords())
        wipeText(entry.password);
    passwords().clear();
}

} // namespace kelvara::schema::jet
