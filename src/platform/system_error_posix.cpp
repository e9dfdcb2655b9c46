#include <cerrno>
#include <string>

#include "platform/system_error.h"

namespace kestrune {
namespace {

struct Reason {
  int Code;
  const char* Text;
};

// The C library's texts follow the user's locale, and this program speaks Russian in any.
// A table rather than a switch: some codes share their value (EAGAIN and EWOULDBLOCK).
constexpr Reason kReasons[] = {
    {ENOENT, "нет такого файла или папки"},
    {EACCES, "отказано в доступе"},
    {EPERM, "операция не позволена"},
    {ENOTDIR, "не является папкой"},
    {EISDIR, "это папка"},
    {ELOOP, "слишком много уровней символических ссылок"},
    {ENAMETOOLONG, "слишком длинное имя"},
    {ENOSPC, "нет места на устройстве"},
    {EDQUOT, "превышена дисковая квота"},
    {EFBIG, "файл слишком велик"},
    {EROFS, "файловая система только для чтения"},
    {EIO, "ошибка ввода-вывода"},
    {EMFILE, "слишком много открытых файлов"},
    {ENFILE, "слишком много открытых файлов в системе"},
    {ENOMEM, "не хватает памяти"},
    {EBUSY, "занято другой программой"},
    {ETXTBSY, "файл занят: он исполняется"},
    {EEXIST, "файл уже существует"},
    {EINVAL, "недопустимый аргумент"},
    {EPIPE, "у канала нет читателя"},
    {EAGAIN, "ресурс временно недоступен"},
    {EWOULDBLOCK, "ресурс временно недоступен"},
    {ENXIO, "нет такого устройства или адреса"},
    {ENODEV, "нет такого устройства"},
    {EBADF, "неверный дескриптор файла"},
    {EINTR, "прервано сигналом"},
    {ETIMEDOUT, "время ожидания истекло"},
    {ENOTCONN, "нет соединения"},
    {ECONNRESET, "соединение сброшено"},
    {ECONNABORTED, "соединение прервано"},
    {ESTALE, "устаревший дескриптор файла NFS"},
    {EOVERFLOW, "значение слишком велико"},
    {EOPNOTSUPP, "операция не поддерживается"},
};

}  // namespace

std::string ErrorText(int code) {
  for (const Reason& reason : kReasons) {
    if (reason.Code == code) return reason.Text;
  }
  return "системная ошибка " + std::to_string(code);
}

bool MeansReaderGone(int code) {
  return code == EPIPE;
}

}  // namespace kestrune
