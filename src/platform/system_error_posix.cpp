#include <cerrno>
#include <string>

#include "platform/system_error.h"
#include "platform/translation.h"

namespace kestrune {
namespace {

struct Reason {
  int Code;
  const char* Text;
};

// The C library's English texts, translated where they are shown in the program's own
// language, which need not be the locale's. A table rather than a switch: some codes share their
// value (EAGAIN and EWOULDBLOCK).
constexpr Reason kReasons[] = {
    {ENOENT, N_("No such file or directory")},
    {EACCES, N_("Permission denied")},
    {EPERM, N_("Operation not permitted")},
    {ENOTDIR, N_("Not a directory")},
    {EISDIR, N_("Is a directory")},
    {ELOOP, N_("Too many levels of symbolic links")},
    {ENAMETOOLONG, N_("File name too long")},
    {ENOSPC, N_("No space left on device")},
    {EDQUOT, N_("Disk quota exceeded")},
    {EFBIG, N_("File too large")},
    {EROFS, N_("Read-only file system")},
    {EIO, N_("Input/output error")},
    {EMFILE, N_("Too many open files")},
    {ENFILE, N_("Too many open files in system")},
    {ENOMEM, N_("Cannot allocate memory")},
    {EBUSY, N_("Device or resource busy")},
    {ETXTBSY, N_("Text file busy")},
    {EEXIST, N_("File exists")},
    {EINVAL, N_("Invalid argument")},
    {EPIPE, N_("Broken pipe")},
    {EAGAIN, N_("Resource temporarily unavailable")},
    {EWOULDBLOCK, N_("Resource temporarily unavailable")},
    {ENXIO, N_("No such device or address")},
    {ENODEV, N_("No such device")},
    {EBADF, N_("Bad file descriptor")},
    {EINTR, N_("Interrupted system call")},
    {ETIMEDOUT, N_("Connection timed out")},
    {ENOTCONN, N_("Transport endpoint is not connected")},
    {ECONNRESET, N_("Connection reset by peer")},
    {ECONNABORTED, N_("Software caused connection abort")},
    {ESTALE, N_("Stale file handle")},
    {EOVERFLOW, N_("Value too large for defined data type")},
    {EOPNOTSUPP, N_("Operation not supported")},
};

}  // namespace

std::string ErrorText(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == code) return _(reason.Text);
  }
  return Format(_("Unknown error %s"), {std::to_string(code)});
}

bool MeansReaderGone(int code) {
  return code == EPIPE;
}

}  // namespace kestrune
