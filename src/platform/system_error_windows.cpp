#include <windows.h>

#include <string>

#include "platform/system_error.h"

namespace kestrune {
namespace {

struct Reason {
  DWORD Code;
  const char* Text;
};

// The reasons a user meets, in the words of the Linux program where the two systems agree.
constexpr Reason kReasons[] = {
    {ERROR_FILE_NOT_FOUND, "нет такого файла или папки"},
    {ERROR_PATH_NOT_FOUND, "нет такого файла или папки"},
    {ERROR_INVALID_DRIVE, "нет такого диска"},
    {ERROR_NOT_READY, "устройство не готово"},
    {ERROR_BAD_NETPATH, "сетевой путь не найден"},
    {ERROR_BAD_NET_NAME, "сетевое имя не найдено"},
    {ERROR_ACCESS_DENIED, "отказано в доступе"},
    {ERROR_SHARING_VIOLATION, "файл занят другой программой"},
    {ERROR_LOCK_VIOLATION, "файл занят другой программой"},
    {ERROR_DIRECTORY, "это не папка"},
    {ERROR_INVALID_NAME, "недопустимое имя"},
    {ERROR_FILENAME_EXCED_RANGE, "слишком длинное имя файла"},
    {ERROR_DISK_FULL, "на устройстве не осталось места"},
    {ERROR_HANDLE_DISK_FULL, "на устройстве не осталось места"},
    {ERROR_WRITE_PROTECT, "файловая система доступна только для чтения"},
    {ERROR_WRITE_FAULT, "ошибка ввода-вывода"},
    {ERROR_READ_FAULT, "ошибка ввода-вывода"},
    {ERROR_CRC, "ошибка ввода-вывода"},
    {ERROR_IO_DEVICE, "ошибка ввода-вывода"},
    {ERROR_NOT_ENOUGH_MEMORY, "недостаточно памяти"},
    {ERROR_OUTOFMEMORY, "недостаточно памяти"},
    {ERROR_NO_SYSTEM_RESOURCES, "не хватило ресурсов системы"},
    {ERROR_TOO_MANY_OPEN_FILES, "слишком много открытых файлов"},
    {ERROR_BROKEN_PIPE, "у канала нет читателя"},
    {ERROR_NO_DATA, "у канала нет читателя"},
    {ERROR_INVALID_HANDLE, "неверный дескриптор файла"},
    {ERROR_NETNAME_DELETED, "сетевое имя больше не доступно"},
    {ERROR_UNEXP_NET_ERR, "ошибка сети"},
    {ERROR_SEM_TIMEOUT, "время ожидания истекло"},
};

}  // namespace

std::string ErrorText(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == static_cast<DWORD>(code)) return reason.Text;
  }
  return "системная ошибка " + std::to_string(code);
}

bool MeansReaderGone(int code) {
  return code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA;
}

}  // namespace kestrune
