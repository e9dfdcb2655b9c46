#include <windows.h>

#include <string>

#include "platform/system_error.h"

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
// listing can meet, in the words of the Linux program where the two systems agree.
constexpr Reason kReasons[] = {
    // A name that leads nowhere.
    {ERROR_FILE_NOT_FOUND, "нет такого файла или папки"},
    {ERROR_PATH_NOT_FOUND, "нет такого файла или папки"},
    {ERROR_INVALID_DRIVE, "нет такого диска"},
    {ERROR_BAD_NETPATH, "сетевой путь не найден"},
    {ERROR_BAD_NET_NAME, "сетевое имя не найдено"},
    {ERROR_DEV_NOT_EXIST, "устройство больше не доступно"},
    {ERROR_REM_NOT_LIST, "удалённый компьютер недоступен"},
    {ERROR_NETWORK_UNREACHABLE, "сеть недоступна"},
    {ERROR_CANT_RESOLVE_FILENAME, "слишком много уровней символических ссылок"},
    // A name the system does not take.
    {ERROR_INVALID_NAME, "недопустимое имя"},
    {ERROR_BAD_PATHNAME, "недопустимое имя"},
    {ERROR_DIRECTORY, "это не папка"},
    {ERROR_FILENAME_EXCED_RANGE, "слишком длинное имя файла"},
    {ERROR_INVALID_PARAMETER, "недопустимый аргумент"},
    {ERROR_INVALID_FUNCTION, "операция не поддерживается"},
    {ERROR_NOT_SUPPORTED, "операция не поддерживается"},
    {ERROR_BAD_DEV_TYPE, "устройство не того типа"},
    // Not allowed, or taken by another program.
    {ERROR_ACCESS_DENIED, "отказано в доступе"},
    {ERROR_NETWORK_ACCESS_DENIED, "отказано в доступе к сети"},
    {ERROR_INVALID_ACCESS, "отказано в доступе"},
    {ERROR_LOGON_FAILURE, "неверное имя пользователя или пароль"},
    {ERROR_CANT_ACCESS_FILE, "нет доступа к файлу"},
    {ERROR_SHARING_VIOLATION, "файл занят другой программой"},
    {ERROR_LOCK_VIOLATION, "файл занят другой программой"},
    {ERROR_USER_MAPPED_FILE, "файл занят другой программой"},
    {ERROR_PATH_BUSY, "занято другой программой"},
    {ERROR_BUSY, "устройство занято"},
    {ERROR_PIPE_BUSY, "все экземпляры канала заняты"},
    {ERROR_DELETE_PENDING, "файл удаляется"},
    {ERROR_WRITE_PROTECT, "файловая система доступна только для чтения"},
    {kVirusInfected, "файл заражён вирусом"},
    {kVirusDeleted, "файл заражён вирусом и удалён"},
    {ERROR_ENCRYPTION_FAILED, "ошибка шифрования"},
    // The device.
    {ERROR_NOT_READY, "устройство не готово"},
    {ERROR_NO_MEDIA_IN_DRIVE, "в устройстве нет носителя"},
    {ERROR_MEDIA_CHANGED, "носитель в устройстве сменился"},
    {ERROR_DEVICE_NOT_CONNECTED, "устройство не подключено"},
    {ERROR_DISK_FULL, "на устройстве не осталось места"},
    {ERROR_HANDLE_DISK_FULL, "на устройстве не осталось места"},
    {kDiskQuotaExceeded, "превышена дисковая квота"},
    {ERROR_FILE_TOO_LARGE, "файл слишком велик"},
    {ERROR_WRITE_FAULT, "ошибка ввода-вывода"},
    {ERROR_READ_FAULT, "ошибка ввода-вывода"},
    {ERROR_CRC, "ошибка ввода-вывода"},
    {ERROR_IO_DEVICE, "ошибка ввода-вывода"},
    {ERROR_SECTOR_NOT_FOUND, "ошибка ввода-вывода"},
    {ERROR_GEN_FAILURE, "ошибка ввода-вывода"},
    {ERROR_FILE_CORRUPT, "файл повреждён"},
    {ERROR_DISK_CORRUPT, "диск повреждён"},
    {ERROR_OPERATION_ABORTED, "операция прервана"},
    // The network.
    {ERROR_NETNAME_DELETED, "сетевое имя больше не доступно"},
    {ERROR_UNEXP_NET_ERR, "ошибка сети"},
    {ERROR_NETWORK_BUSY, "сеть занята"},
    {ERROR_SEM_TIMEOUT, "время ожидания истекло"},
    // The program's resources.
    {ERROR_NOT_ENOUGH_MEMORY, "недостаточно памяти"},
    {ERROR_OUTOFMEMORY, "недостаточно памяти"},
    {ERROR_NOT_ENOUGH_QUOTA, "недостаточно памяти"},
    {ERROR_WORKING_SET_QUOTA, "недостаточно памяти"},
    {ERROR_NO_SYSTEM_RESOURCES, "не хватило ресурсов системы"},
    {ERROR_TOO_MANY_OPEN_FILES, "слишком много открытых файлов"},
    // Standard output.
    {ERROR_BROKEN_PIPE, "у канала нет читателя"},
    {ERROR_NO_DATA, "у канала нет читателя"},
    {ERROR_PIPE_NOT_CONNECTED, "у канала нет читателя"},
    {ERROR_INVALID_HANDLE, "неверный дескриптор файла"},
};

}  // namespace

std::string ErrorText(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == static_cast<DWORD>(code)) return reason.Text;
  }
  // A code beyond the table still says what kind of thing failed.
  return "системная ошибка " + std::to_string(static_cast<DWORD>(code));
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
