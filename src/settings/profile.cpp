#include "settings/profile.h"

#include "support/text_coding.h"

// Texts are UTF-8 bytes throughout: no conversion needed.
#define SI_NO_CONVERSION
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kelvara::settings {

namespace {

constexpr const char kProfileFileName[] = "KELVARA.INI";
constexpr const char kProgramFolder[] = "kelvara-wizard";
// A text read gives at most this many characters, as the 256-character
// buffer of the profile functions (one place for the terminator) did.
constexpr std::size_t kMaxTextLength = 255;

std::string& profilePathOverride()
{
    static std::string path;
    return path;
}

// Sections and keys match without regard to case; values keep their text.
using Profile = CSimpleIniA;

void configure(Profile& profile)
{
    profile.SetUnicode(true);
    profile.SetMultiKey(false);
    profile.SetMultiLine(false);
    profile.SetSpaces(false); // key=value, as the Windows profile functions write it
}

enum class LoadResult { Loaded, NoFile, Failed };

LoadResult loadProfile(Profile& profile, const std::string& path)
{
    configure(profile);
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return error ? LoadResult::Failed : LoadResult::NoFile;
    std::ifstream file(path, std::ios::binary);
    if (!file || std::filesystem::is_directory(path, error))
        return LoadResult::Failed;
    const std::string data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad())
        return LoadResult::Failed;
    if (profile.LoadData(data.data(), data.size()) < 0)
        return LoadResult::Failed;
    return LoadResult::Loaded;
}

// Writes a new file beside the old one and renames it over the old one, so a
// failure never leaves the profile half written. The new file keeps the old
// one's permissions.
void replaceFile(const std::string& path, const std::string& data)
{
    namespace fs = std::filesystem;
    const fs::path target(path);
    std::error_code error;
    fs::create_directories(target.parent_path(), error);
    const std::string temporary = path + ".new-" + std::to_string(::getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return;
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0)
        (void)::fchmod(fd, old.st_mode & 07777);
    std::size_t written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(fd, data.data() + written, data.size() - written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += static_cast<std::size_t>(n);
    }
    const bool complete = written == data.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !complete || ::rename(temporary.c_str(), path.c_str()) != 0)
        ::unlink(temporary.c_str());
}

// The user's configuration folder: $XDG_CONFIG_HOME when it is an absolute
// path, otherwise ~/.config.
std::filesystem::path configFolder()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = ::getpwuid(::getuid());
        home = user && user->pw_dir ? user->pw_dir : "/";
    }
    return std::filesystem::path(home) / ".config";
}

// The first `count` characters of UTF-8 text (a stray byte counts as one).
std::string firstCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!support::isUtf8Continuation(text[i])) {
            if (characters == count)
                return text.substr(0, i);
            ++characters;
        }
    }
    return text;
}

std::string readText(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    Profile profile;
    std::string value = defaultValue;
    if (loadProfile(profile, ProfilePath()) == LoadResult::Loaded) {
        if (const char* stored = profile.GetValue(section.c_str(), key.c_str(), nullptr))
            value = stored;
    }
    return firstCharacters(value, kMaxTextLength);
}

bool isBooleanMarker(const std::string& text)
{
    return text == kBooleanTrue || text == kBooleanFalse;
}

// "0" and "false" in any case mean false, other text true, the empty text
// (after trailing spaces) the marker's value.
bool booleanFromText(std::string text, bool valueWhenEmpty)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    while (!text.empty() && text.back() == ' ')
        text.pop_back();
    if (text.empty())
        return valueWhenEmpty;
    return !(text == "0" || text == "false");
}

std::string textOf(const SettingValue& value)
{
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "True" : "False";
    if (const long* n = std::get_if<long>(&value))
        return std::to_string(*n);
    return std::get<std::string>(value);
}

// A value is one line of the file: a line break in it would start a new
// entry, so it is written as a space.
std::string oneLine(std::string text)
{
    std::replace(text.begin(), text.end(), '\r', ' ');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

} // namespace

std::variant<bool, std::string> ReadSetting(const std::string& section, const std::string& key,
                                            const std::string& defaultValue)
{
    if (isBooleanMarker(defaultValue))
        return booleanFromText(readText(section, key, ""), defaultValue == kBooleanTrue);
    return readText(section, key, defaultValue);
}

bool ReadBooleanSetting(const std::string& section, const std::string& key, bool valueWhenAbsent)
{
    return std::get<bool>(ReadSetting(section, key, valueWhenAbsent ? kBooleanTrue : kBooleanFalse));
}

std::string ReadTextSetting(const std::string& section, const std::string& key, const std::string& defaultValue)
{
    const auto value = ReadSetting(section, key, defaultValue);
    if (const bool* b = std::get_if<bool>(&value))
        return *b ? "True" : "False"; // a marker as the default asks for a Boolean
    return std::get<std::string>(value);
}

void WriteSetting(const std::string& section, const std::string& key, const SettingValue& value)
{
    const std::string path = ProfilePath();
    Profile profile;
    // A file that is there but can't be read is left alone rather than
    // replaced by one holding only this entry.
    if (loadProfile(profile, path) == LoadResult::Failed)
        return;
    if (profile.SetValue(section.c_str(), key.c_str(), oneLine(textOf(value)).c_str()) < 0)
        return;
    std::string data;
    if (profile.Save(data) < 0)
        return;

    replaceFile(path, data);
}

std::string ProfilePath()
{
    if (!profilePathOverride().empty())
        return profilePathOverride();
    return (configFolder() / kProgramFolder / kProfileFileName).string();
}

void SetProfilePathForTesting(const std::string& path)
{
    profilePathOverride() = path;
}

} // namespace kelvara::settings
