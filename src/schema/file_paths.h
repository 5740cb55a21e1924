// The path helpers of support/file_paths.h, by the names the reader's code
// uses them under.
#pragma once

#include "support/file_paths.h"

namespace kelvara::schema {

using support::absolutePath;
using support::folderOf;
using support::isRegularFile;
using support::quoted;
using support::runningExecutable;

} // namespace kelvara::schema
