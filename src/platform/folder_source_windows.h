// The folder search of Windows, where a test may stand in for the system's call.
#pragma once

#include <windows.h>

namespace kestrune {

/// The call with which every folder search asks for its next entry (FindNextFileW).
using FindNextCall = BOOL(WINAPI*)(HANDLE search, LPWIN32_FIND_DATAW data);

/// For tests: every folder search from now on asks `call` for its next entry, so that a
/// test can make a search fail partway; null puts FindNextFileW back.
void ReplaceFindNextForTests(FindNextCall call);

}  // namespace kestrune
