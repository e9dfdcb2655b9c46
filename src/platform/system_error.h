// The reasons that the system gives for a failure, as a person reads them.
#pragma once

#include <string>

namespace kestrune {

/// The platform's error code (errno here, GetLastError() on Windows) as a short reason in
/// the language that UseUserLanguage chose (English before: "No such file or directory",
/// "Permission denied", as the C library says it); for a code it does not know, a text
/// with the number.
std::string ErrorText(int code);

/// Whether a write failed with `code` because the reader at the other end of a pipe has
/// gone.
bool MeansReaderGone(int code);

}  // namespace kestrune
