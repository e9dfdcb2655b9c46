// Files read whole on Windows, by the program's own paths and by a folder's.
#pragma once

#include <windows.h>

#include <string>

#include "platform/folder_source.h"

namespace kestrune {

/// The file at `path` (UTF-16, ready for CreateFileW) read whole, opened with `flags` (for
/// example FILE_FLAG_OPEN_REPARSE_POINT); Exists false when there is none.
ChildFile ReadWholeFile(const std::wstring& path, DWORD flags);

}  // namespace kestrune
