/*
 * Keeps one process-wide list of path and password pairs behind a mutex, and turns such a list
 * into a flat byte string and back. Remembering, forgetting, asking and encoding for the reader
 * each take the lock for their whole run, while encodePasswords and decodePasswords work only on
 * their arguments and take none.
 */
#include "schema/passwords.h"

#include <string.h>

#include <algorithm>
#include <mutex>

namespace kelvara::schema {
namespace {

struct PasswordBook {
    std::mutex mutex;
    std::vector<FilePassword> entries;

    ~PasswordBook()
    {
        for (FilePassword& entry : entries)
            wipeText(entry.password);
    }
};

PasswordBook& book()
{
    // Built on the first call; its destructor wipes the passwords still held when the program
    // exits normally.
    static PasswordBook instance;
    return instance;
}

} // namespace

void wipeText(std::string& text)
{
    // explicit_bzero, unlike a plain memset, is not optimised away when the text is never read
    // again.
    if (!text.empty())
        ::explicit_bzero(text.data(), text.size());
    text.clear();
}

void rememberPassword(const std::string& path, const std::string& password)
{
    PasswordBook& b = book();
    const std::lock_guard lock(b.mutex);
    for (FilePassword& entry : b.entries) {
        if (entry.path == path) {
            // Wiped first, since the assignment may move to a new buffer and free the old one with
            // its bytes intact.
            wipeText(entry.password);
            entry.password = password;
            return;
        }
    }
    b.entries.push_back({path, password});
}

void forgetPassword(const std::string& path)
{
    PasswordBook& b = book();
    const std::lock_guard lock(b.mutex);
    for (FilePassword& entry : b.entries)
        if (entry.path == path)
            wipeText(entry.password);
    // Runs after the wipe because erasing only moves later entries down and frees the rest,
    // overwriting nothing by intent.
    std::erase_if(b.entries, [&](const FilePassword& entry) { return entry.path == path; });
}

bool hasPasswordFor(const std::string& path)
{
    PasswordBook& b = book();
    const std::lock_guard lock(b.mutex);
    return std::any_of(b.entries.begin(), b.entries.end(),
                       [&](const FilePassword& entry) { return entry.path == path || entry.path.empty(); });
}

std::string passwordInputForReader()
{
    PasswordBook& b = book();
    const std::lock_guard lock(b.mutex);
    return encodePasswords(b.entries);
}

std::string encodePasswords(const std::vector<FilePassword>& passwords)
{
    std::string out;
    for (const FilePassword& entry : passwords) {
        out.append(entry.path).push_back('\0');
        out.append(entry.password).push_back('\0');
    }
    return out;
}

std::vector<FilePassword> decodePasswords(std::string_view input)
{
    std::vector<FilePassword> out;
    std::size_t at = 0;
    // For "\0pw\0" pathEnd is 0 and passwordEnd 3, giving an empty path with "pw"; at becomes 4
    // and the loop ends. A last pair lacking either NUL is dropped, and the pairs before it are
    // kept.
    while (at < input.size()) {
        const std::size_t pathEnd = input.find('\0', at);
        if (pathEnd == std::string_view::npos)
            break;
        const std::size_t passwordEnd = input.find('\0', pathEnd + 1);
        if (passwordEnd == std::string_view::npos)
            break;
        out.push_back({std::string(input.substr(at, pathEnd - at)),
                       std::string(input.substr(pathEnd + 1, passwordEnd - pathEnd - 1))});
        at = passwordEnd + 1;
    }
    return out;
}

} // namespace kelvara::schema
