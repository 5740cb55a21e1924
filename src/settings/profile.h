// The profile file "KELVARA.INI": the only code that touches it.
//
// The file lives in the program's folder of the user's configuration folder,
// ~/.config/kelvara-wizard/KELVARA.INI (XDG_CONFIG_HOME moves it), in the
// Windows profile format, UTF-8; sections and keys match without regard to
// case. Every read goes to the file and
// every write replaces the file atomically (new file, then rename).
#pragma once

#include <string>
#include <variant>

namespace kelvara::settings {

// Defaults that ask ReadSetting for a Boolean: the value an absent or empty
// entry stands for.
inline constexpr const char* kBooleanTrue = "BOOLEAN_TRUE";
inline constexpr const char* kBooleanFalse = "BOOLEAN_FALSE";

using SettingValue = std::variant<bool, long, std::string>;

// The entries the program keeps: sections and their keys.
inline constexpr const char* kCodeSection = "Code";
inline constexpr const char* kPrivateFunctionsKey = "Private functions";
inline constexpr const char* kUseDbCreateBasKey = "Use DBCREATE.BAS";
inline constexpr const char* kCreateFnameDatabaseKey = "Create_FNAME_Database";
inline constexpr const char* kErrorMessageSection = "Error message";
inline constexpr const char* kTableMessageKey = "Table";
inline constexpr const char* kQueryDefMessageKey = "QueryDef";
inline constexpr const char* kDatabaseMessageKey = "Database";
inline constexpr const char* kTutorialSection = "Tutorial";
inline constexpr const char* kTutorialShowKey = "Show";

// A Boolean when defaultValue is one of the two markers, text otherwise.
// Text reads give at most 255 characters; an entry present with an empty
// value gives the empty text, an absent one the default.
std::variant<bool, std::string> ReadSetting(const std::string& section, const std::string& key,
                                            const std::string& defaultValue);
// Convenience forms of ReadSetting.
bool ReadBooleanSetting(const std::string& section, const std::string& key, bool valueWhenAbsent);
std::string ReadTextSetting(const std::string& section, const std::string& key, const std::string& defaultValue);

// Writes the value's text form: a Boolean as True or False, an integer in
// decimal, a text unchanged. A failing write is not reported.
void WriteSetting(const std::string& section, const std::string& key, const SettingValue& value);

// Where the profile lives: <config folder>/kelvara-wizard/KELVARA.INI, unless
// overridden.
std::string ProfilePath();
void SetProfilePathForTesting(const std::string& path); // empty: back to the default

} // namespace kelvara::settings
