// Stands in for a file system that fails some calls of the folder reading: a disk that
// gives an I/O error, an NFS handle gone stale, a system short of memory for a moment.
// Preloaded into a program, it fails calls of one kind on one name, as the environment says:
//   KESTRUNE_FAULT_CALL    openat, getdents64 or fstatat
//   KESTRUNE_FAULT_ERRNO   the error, by its name (EIO) or number
//   KESTRUNE_FAULT_NAME    the name the call is about: what openat opens or fstatat looks at;
//                          for getdents64, the folder that openat opened under this name
//   KESTRUNE_FAULT_AFTER   the first call on that name that fails (1 when absent)
//   KESTRUNE_FAULT_TIMES   how many calls fail from then on (every one when absent or 0)
//   KESTRUNE_UNKNOWN_TYPES_IN  a folder name: getdents64 leaves the type of each of the
//                          entries of that folder unknown, so that each one is looked up
//                          with fstatat
//   KESTRUNE_FAULT_REPORT  a file where the number of failed calls is written at the end
//   KESTRUNE_LOOKUPS_REPORT  a file where the number of fstatat calls is written at the end
// A name is the last part of the path given to the call, without a trailing "/".
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <string_view>

#include "preload.h"

namespace {

using kestrune::preload::Real;

enum class Call { None, Openat, Getdents64, Fstatat };

struct NamedError {
  const char* Name;
  int Code;
};

constexpr NamedError kErrors[] = {
    {"EIO", EIO},
    {"ESTALE", ESTALE},
    {"ENOMEM", ENOMEM},
    {"EAGAIN", EAGAIN},
    {"EMFILE", EMFILE},
    {"ENFILE", ENFILE},
    {"EINTR", EINTR},
    {"ENOENT", ENOENT},
    {"EACCES", EACCES},
    {"ELOOP", ELOOP},
    {"ENAMETOOLONG", ENAMETOOLONG},
};

std::string_view Variable(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr ? value : "";
}

int ErrorOf(std::string_view text) {
  for (const NamedError& error : kErrors) {
    if (text == error.Name) return error.Code;
  }
  return std::atoi(std::string(text).c_str());
}

Call CallOf(std::string_view name) {
  if (name == "openat") return Call::Openat;
  if (name == "getdents64") return Call::Getdents64;
  if (name == "fstatat") return Call::Fstatat;
  return Call::None;
}

long NumberOf(const char* name, long absent) {
  const std::string_view text = Variable(name);
  return text.empty() ? absent : std::atol(std::string(text).c_str());
}

struct Fault {
  const Call Kind = CallOf(Variable("KESTRUNE_FAULT_CALL"));
  const int Error = ErrorOf(Variable("KESTRUNE_FAULT_ERRNO"));
  const std::string_view Name = Variable("KESTRUNE_FAULT_NAME");
  const long After = NumberOf("KESTRUNE_FAULT_AFTER", 1);
  const long Times = NumberOf("KESTRUNE_FAULT_TIMES", 0);
  const std::string_view UnknownTypesIn = Variable("KESTRUNE_UNKNOWN_TYPES_IN");
  std::atomic<long> Calls = 0;
  std::atomic<long> Failed = 0;
};

Fault& TheFault() {
  static Fault fault;
  return fault;
}

// Whether this call of `kind` on the name of the fault is one to fail; sets errno if so.
bool Fails(Call kind) {
  Fault& fault = TheFault();
  if (kind != fault.Kind) return false;
  const long call = ++fault.Calls;
  if (call < fault.After || (fault.Times > 0 && call >= fault.After + fault.Times)) return false;
  ++fault.Failed;
  errno = fault.Error;
  return true;
}

// The last part of `path` is `name`.
bool IsNamed(const char* path, std::string_view name) {
  if (name.empty()) return false;
  std::string_view rest(path);
  while (rest.size() > 1 && rest.back() == '/') rest.remove_suffix(1);
  const std::size_t slash = rest.rfind('/');
  if (slash != std::string_view::npos) rest.remove_prefix(slash + 1);
  return rest == name;
}

// What each descriptor that openat returned was opened as. Every successful openat sets its
// descriptor's marks anew, so a number that a closed folder leaves to another open is never
// taken for that folder.
constexpr unsigned char kFaultFolder = 1;
constexpr unsigned char kUnknownTypes = 2;
constexpr int kMarkedDescriptors = 1 << 16;
std::atomic<unsigned char> g_marks[kMarkedDescriptors];

unsigned char MarksOf(int fd) {
  return fd >= 0 && fd < kMarkedDescriptors ? g_marks[fd].load() : 0;
}

const kestrune::preload::CountAtExit g_report("KESTRUNE_FAULT_REPORT", TheFault().Failed);
std::atomic<long> g_lookups = 0;
const kestrune::preload::CountAtExit g_lookupsReport("KESTRUNE_LOOKUPS_REPORT", g_lookups);

}  // namespace

extern "C" int openat(int folder, const char* path, int flags, ...) {
  static const auto real = Real<int (*)(int, const char*, int, ...)>("openat");
  va_list arguments;
  va_start(arguments, flags);
  const mode_t mode = kestrune::preload::OpenMode(flags, arguments);
  va_end(arguments);
  const Fault& fault = TheFault();
  const bool named = IsNamed(path, fault.Name);
  if (named && Fails(Call::Openat)) return -1;
  const int fd = real(folder, path, flags, mode);
  if (fd >= 0 && fd < kMarkedDescriptors) {
    g_marks[fd] =
        (named ? kFaultFolder : 0) | (IsNamed(path, fault.UnknownTypesIn) ? kUnknownTypes : 0);
  }
  return fd;
}

extern "C" ssize_t getdents64(int fd, void* buffer, size_t size) {
  static const auto real = Real<ssize_t (*)(int, void*, size_t)>("getdents64");
  const unsigned char marks = MarksOf(fd);
  if ((marks & kFaultFolder) != 0 && Fails(Call::Getdents64)) return -1;
  const ssize_t got = real(fd, buffer, size);
  if ((marks & kUnknownTypes) != 0) kestrune::preload::LeaveTypesUnknown(buffer, got);
  return got;
}

extern "C" int fstatat(int folder, const char* path, struct stat* info, int flags) {
  static const auto real = Real<int (*)(int, const char*, struct stat*, int)>("fstatat");
  ++g_lookups;
  if (IsNamed(path, TheFault().Name) && Fails(Call::Fstatat)) return -1;
  return real(folder, path, info, flags);
}
