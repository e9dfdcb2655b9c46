// Folders on Windows: searched by their full UTF-16 path in the "\\?\" form, so no path
// length limit applies, with the system's folder search in large batches.
#include "platform/folder_source_windows.h"

#include <windows.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/folder_source.h"
#include "platform/user_files_windows.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

std::atomic<FindNextCall> g_findNext = FindNextFileW;

bool IsDotOrDotDot(const wchar_t* name) {
  return name[0] == L'.' && (name[1] == L'\0' || (name[1] == L'.' && name[2] == L'\0'));
}

FolderStatus StatusOfFailedSearch(DWORD error) {
  switch (error) {
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_TOO_MANY_OPEN_FILES:
      return FolderStatus::OutOfMemory;
    default:
      return FolderStatus::Unreadable;
  }
}

// A link, a junction or a mount point: an entry that stands for another one and is never
// descended. Other reparse points (files kept in the cloud, deduplicated files) are what
// they look like. A search that gives no tag (wine's) is taken for a link.
bool IsLink(const WIN32_FIND_DATAW& data) {
  if ((data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
  return data.dwReserved0 == 0 || IsReparseTagNameSurrogate(data.dwReserved0);
}

// The full path of the start folder `path`. A bare drive ("C:") is that drive's root, the
// folder its header "C:\" names; the system alone would take the drive's current folder.
std::wstring StartFolderPath(std::wstring path) {
  const bool bareDrive =
      path.size() == 2 && path[1] == L':' &&
      ((path[0] >= L'A' && path[0] <= L'Z') || (path[0] >= L'a' && path[0] <= L'z'));
  if (bareDrive) path += L'\\';
  return LongPath(path);
}

// A time of the find data, in seconds since 1970.
std::int64_t UnixSeconds(const FILETIME& time) {
  constexpr std::int64_t kTicksPerSecond = 10'000'000;
  constexpr std::int64_t kTicksTo1970 = 116'444'736'000'000'000;
  const std::int64_t ticks =
      static_cast<std::int64_t>((std::uint64_t{time.dwHighDateTime} << 32) | time.dwLowDateTime);
  return (ticks - kTicksTo1970) / kTicksPerSecond;
}

class WindowsFolder final : public Folder {
 public:
  WindowsFolder(std::wstring path, const EntryWants& wants)
      : m_path(std::move(path)), m_wants(wants) {
    if (m_path.empty()) {
      m_status = FolderStatus::Unreadable;
      m_error = ERROR_INVALID_NAME;
      return;
    }
    const std::wstring pattern = m_path + (m_path.back() == L'\\' ? L"*" : L"\\*");
    m_search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &m_data, FindExSearchNameMatch,
                                nullptr, FIND_FIRST_EX_LARGE_FETCH);
    if (m_search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      // A drive's root has no "." and "..": an empty one has no entry at all.
      if (error == ERROR_FILE_NOT_FOUND || error == ERROR_NO_MORE_FILES) return;
      m_status = StatusOfFailedSearch(error);
      m_error = static_cast<int>(error);
      return;
    }
    m_hasData = true;
  }
  ~WindowsFolder() override {
    if (m_search != INVALID_HANDLE_VALUE) FindClose(m_search);
  }
  WindowsFolder(const WindowsFolder&) = delete;
  WindowsFolder& operator=(const WindowsFolder&) = delete;

  FolderStatus Status() const override { return m_status; }
  int ErrorCode() const override { return m_error; }
  int ReadError() const override { return m_readError; }

  bool Next(FolderEntry& entry) override {
    for (;;) {
      if (!m_hasData) {
        if (m_search == INVALID_HANDLE_VALUE) return false;
        if (!g_findNext.load()(m_search, &m_data)) {
          // Anything but the end is a read that failed: the folder is not wholly listed.
          const DWORD error = GetLastError();
          if (error != ERROR_NO_MORE_FILES) m_readError = static_cast<int>(error);
          FindClose(m_search);
          m_search = INVALID_HANDLE_VALUE;
          return false;
        }
        m_hasData = true;
      }
      if (IsDotOrDotDot(m_data.cFileName)) {
        m_hasData = false;
        continue;
      }
      // The name first: when memory runs short there, the entry is still the next one.
      bool lossy = false;
      entry.Name = NativeText(m_data.cFileName, &lossy);
      m_hasData = false;
      entry.IsFolder = (m_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entry.IsLink = IsLink(m_data);
      entry.Hidden =
          (m_data.dwFileAttributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0;
      // No entry of a Windows folder is a FIFO or a socket, nor marked as a program.
      entry.Type = EntryType::Plain;
      entry.Executable = false;
      // The find data has them already: no call of the system.
      entry.HasDetails = m_wants.Size || m_wants.Times;
      entry.Size = (std::uint64_t{m_data.nFileSizeHigh} << 32) | m_data.nFileSizeLow;
      entry.Modified = UnixSeconds(m_data.ftLastWriteTime);
      entry.Position = m_delivered++;
      // Such a name can't be written back from its UTF-8 form: its subfolder is opened by
      // the name the system gave.
      if (lossy) {
        const std::lock_guard lock(m_namesMutex);
        m_wideNames.emplace(entry.Position, m_data.cFileName);
      }
      return true;
    }
  }

  std::unique_ptr<Folder> OpenChild(const FolderEntry& entry) override {
    return std::make_unique<WindowsFolder>(PathOf(entry), m_wants);
  }

  bool Identify(FolderIdentity& identity) const override {
    if (m_status != FolderStatus::Open) return false;
    const HANDLE handle = CreateFileW(m_path.c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info;
    const bool known = GetFileInformationByHandle(handle, &info) != 0;
    CloseHandle(handle);
    if (!known) return false;
    identity = {info.dwVolumeSerialNumber,
                (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
    return true;
  }

  ChildFile ReadChild(const std::string& name) override {
    std::wstring path = m_path;
    if (path.back() != L'\\') path += L'\\';
    path += WideText(name);
    return ReadWholeFile(path, FILE_FLAG_OPEN_REPARSE_POINT);
  }

 private:
  /// The full path of the entry `entry` of this folder.
  std::wstring PathOf(const FolderEntry& entry) const {
    std::wstring path = m_path;
    if (path.back() != L'\\') path += L'\\';
    if (entry.Name.find('?') != std::string::npos) {
      const std::lock_guard lock(m_namesMutex);
      const auto wide = m_wideNames.find(entry.Position);
      if (wide != m_wideNames.end()) return path + wide->second;
    }
    return path + WideText(entry.Name);
  }

  const std::wstring m_path;
  const EntryWants m_wants;
  FolderStatus m_status = FolderStatus::Open;
  int m_error = 0;
  int m_readError = 0;
  HANDLE m_search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW m_data{};
  bool m_hasData = false;
  std::uint64_t m_delivered = 0;
  mutable std::mutex m_namesMutex;
  std::map<std::uint64_t, std::wstring> m_wideNames;
};

class WindowsFolders final : public FolderSource {
 public:
  std::unique_ptr<Folder> OpenStart(std::string_view path, const EntryWants& wants) override {
    return std::make_unique<WindowsFolder>(StartFolderPath(WideText(path)), wants);
  }
};

}  // namespace

void ReplaceFindNextForTests(FindNextCall call) {
  g_findNext = call != nullptr ? call : FindNextFileW;
}

FolderSource& SystemFolders() {
  static WindowsFolders folders;
  return folders;
}

}  // namespace kestrune
