#include <windows.h>

#include <string>

#include "platform/system_error.h"
#include "platform/translation.h"

namespace kestrune {
namespace {

// Codes that the cross compiler's headers lack.
constexpr DWORD kVirusInfected = 225;       // ERROR_VIRUS_INFECTED
constexpr DWORD kVirusDeleted = 226;        // ERROR_VIRUS_DELETED
constexpr DWORD kDiskQuotaExceeded = 1295;  // ERROR_DISK_QUOTA_EXCEEDED

struct Reason {
  DWORD Code;
  const char* Text;
};

// The reasons that opening a folder or the result file, reading a folder and writing the
// listing can meet, in the words of the Linux program where the two systems agree; in
// English, translated where they are shown.
constexpr Reason kReasons[] = {
    // A name that leads nowhere.
    {ERROR_FILE_NOT_FOUND, N_("No such file or directory")},
    {ERROR_PATH_NOT_FOUND, N_("No such file or directory")},
    {ERROR_INVALID_DRIVE, N_("No such drive")},
    {ERROR_BAD_NETPATH, N_("Network path not found")},
    {ERROR_BAD_NET_NAME, N_("Network name not found")},
    {ERROR_DEV_NOT_EXIST, N_("Device no longer available")},
    {ERROR_REM_NOT_LIST, N_("Remote computer not available")},
    {ERROR_NETWORK_UNREACHABLE, N_("Network is unreachable")},
    {ERROR_CANT_RESOLVE_FILENAME, N_("Too many levels of symbolic links")},
    // A name the system does not take.
    {ERROR_INVALID_NAME, N_("Invalid name")},
    {ERROR_BAD_PATHNAME, N_("Invalid name")},
    {ERROR_DIRECTORY, N_("Not a folder")},
    {ERROR_FILENAME_EXCED_RANGE, N_("The file name is too long")},
    {ERROR_INVALID_PARAMETER, N_("Invalid argument")},
    {ERROR_INVALID_FUNCTION, N_("Operation not supported")},
    {ERROR_NOT_SUPPORTED, N_("Operation not supported")},
    {ERROR_BAD_DEV_TYPE, N_("Device of the wrong type")},
    // Not allowed, or taken by another program.
    {ERROR_ACCESS_DENIED, N_("Permission denied")},
    {ERROR_NETWORK_ACCESS_DENIED, N_("Network access denied")},
    {ERROR_INVALID_ACCESS, N_("Permission denied")},
    {ERROR_LOGON_FAILURE, N_("Unknown user name or bad password")},
    {ERROR_CANT_ACCESS_FILE, N_("Cannot access the file")},
    {ERROR_SHARING_VIOLATION, N_("File in use by another program")},
    {ERROR_LOCK_VIOLATION, N_("File in use by another program")},
    {ERROR_USER_MAPPED_FILE, N_("File in use by another program")},
    {ERROR_PATH_BUSY, N_("Device or resource busy")},
    {ERROR_BUSY, N_("Device busy")},
    {ERROR_PIPE_BUSY, N_("All pipe instances are busy")},
    {ERROR_DELETE_PENDING, N_("File is being deleted")},
    {ERROR_WRITE_PROTECT, N_("File system is read-only")},
    {kVirusInfected, N_("File contains a virus")},
    {kVirusDeleted, N_("File contained a virus and was deleted")},
    {ERROR_ENCRYPTION_FAILED, N_("Encryption failed")},
    // The device.
    {ERROR_NOT_READY, N_("Device not ready")},
    {ERROR_NO_MEDIA_IN_DRIVE, N_("No media in device")},
    {ERROR_MEDIA_CHANGED, N_("Media in device changed")},
    {ERROR_DEVICE_NOT_CONNECTED, N_("Device not connected")},
    {ERROR_DISK_FULL, N_("Not enough space on the disk")},
    {ERROR_HANDLE_DISK_FULL, N_("Not enough space on the disk")},
    {kDiskQuotaExceeded, N_("Disk quota exceeded")},
    {ERROR_FILE_TOO_LARGE, N_("File too large")},
    {ERROR_WRITE_FAULT, N_("Input/output error")},
    {ERROR_READ_FAULT, N_("Input/output error")},
    {ERROR_CRC, N_("Input/output error")},
    {ERROR_IO_DEVICE, N_("Input/output error")},
    {ERROR_SECTOR_NOT_FOUND, N_("Input/output error")},
    {ERROR_GEN_FAILURE, N_("Input/output error")},
    {ERROR_FILE_CORRUPT, N_("File is corrupt")},
    {ERROR_DISK_CORRUPT, N_("Disk is corrupt")},
    {ERROR_OPERATION_ABORTED, N_("Operation aborted")},
    // The network.
    {ERROR_NETNAME_DELETED, N_("Network name no longer available")},
    {ERROR_UNEXP_NET_ERR, N_("Network error")},
    {ERROR_NETWORK_BUSY, N_("Network busy")},
    {ERROR_SEM_TIMEOUT, N_("Timed out")},
    // The program's resources.
    {ERROR_NOT_ENOUGH_MEMORY, N_("Not enough memory")},
    {ERROR_OUTOFMEMORY, N_("Not enough memory")},
    {ERROR_NOT_ENOUGH_QUOTA, N_("Not enough memory")},
    {ERROR_WORKING_SET_QUOTA, N_("Not enough memory")},
    {ERROR_NO_SYSTEM_RESOURCES, N_("Insufficient system resources")},
    {ERROR_TOO_MANY_OPEN_FILES, N_("Too many open files")},
    // Standard output.
    {ERROR_BROKEN_PIPE, N_("Broken pipe")},
    {ERROR_NO_DATA, N_("Broken pipe")},
    {ERROR_PIPE_NOT_CONNECTED, N_("Broken pipe")},
    {ERROR_INVALID_HANDLE, N_("Bad file descriptor")},
};

}  // namespace

std::string ErrorText(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == static_cast<DWORD>(code)) return _(reason.Text);
  }
  // A code beyond the table still says what kind of thing failed.
  return Format(_("System error %s"), {std::to_string(static_cast<DWORD>(code))});
}

bool MeansReaderGone(int code) {
  // A pipe whose reader has closed its end says ERROR_BROKEN_PIPE or ERROR_NO_DATA; one
  // that wine gives a Linux pipe says ERROR_PIPE_NOT_CONNECTED.
  switch (static_cast<DWORD>(code)) {
    case ERROR_BROKEN_PIPE:
    case ERROR_NO_DATA:
    case ERROR_PIPE_NOT_CONNECTED:
      return true;
    default:
      return false;
  }
}

}  // namespace kestrune
