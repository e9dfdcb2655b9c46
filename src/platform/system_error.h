// The reasons that the system gives for a failure, as a person reads them.
#pragma once

#include <string>

namespace kestrune {

/// The platform's error code (errno here, GetLastError() on Windows) as a short Russian
/// reason in small letters, such as "нет такого файла или папки" or "отказано в доступе",
/// whatever the user's locale; for a code it does not know, a text with the number.
std::string ErrorText(int code);

/// Whether a write failed with `code` because the reader at the other end of a pipe has
/// gone.
bool MeansReaderGone(int code);

}  // namespace kestrune
