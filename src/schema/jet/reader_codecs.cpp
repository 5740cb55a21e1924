/*
 * Loads the codecs module from a known folder and hands out its function table. The first
 * readerCodecs call builds the path, and load returns either the table or the reason it failed;
 * that outcome is kept for the rest of the run. findReaderCodecsBeside therefore has an effect
 * only when called before it.
 */
#include "schema/jet/reader_codecs.h"

#include "schema/file_paths.h"

#include <dlfcn.h>

namespace kelvara::schema::jet {
namespace {

std::string& codecsFolder()
{
    static std::string folder = folderOf(runningExecutable());
    return folder;
}

// The module as the first call found it: its table, or why it can't be
// loaded.
struct LoadedCodecs {
    const ReaderCodecs* codecs = nullptr;
    std::string missing;
};

LoadedCodecs load(const std::string& path)
{
    LoadedCodecs loaded;
    // Loaded for the rest of the run.
    void* module = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!module) {
        const char* why = ::dlerror();
        loaded.missing = path + " can't be loaded" + (why ? std::string(": ") + why : std::string());
        return loaded;
    }
    auto* entry = reinterpret_cast<ReaderCodecsEntry*>(::dlsym(module, kReaderCodecsEntry));
    if (!entry) {
        loaded.missing = path + " has no function " + kReaderCodecsEntry;
        return loaded;
    }
    const ReaderCodecs* codecs = entry(kReaderCodecsVersion);
    // The table's own version is checked too, in case the entry ignores the one it was asked for.
    if (!codecs || codecs->version != kReaderCodecsVersion) {
        loaded.missing = path + " is of another version than the reader";
        return loaded;
    }
    loaded.codecs = codecs;
    return loaded;
}

} // namespace

void findReaderCodecsBeside(const std::string& reader)
{
    codecsFolder() = folderOf(reader);
}

const ReaderCodecs& readerCodecs()
{
    // A failure is stored rather than thrown in here: a throw would leave the static
    // uninitialized, and the next call would load again.
    static const LoadedCodecs loaded = load(codecsFolder() + "/" + kReaderCodecsModuleName);
    if (!loaded.codecs)
        throw MissingLibrary(loaded.missing);
    return *loaded.codecs;
}

} // namespace kelvara::schema::jet
