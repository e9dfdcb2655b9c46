// Folders on Windows: searched by their full UTF-16 path in the "\\?\" form, so no path
// length limit applies, with the system's folder search in large batches.
#include <windows.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>

#include "platform/folder_source.h"
#include "platform/wide_path_windows.h"

namespace kestrune {
namespace {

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

class WindowsFolder final : public Folder {
 public:
  explicit WindowsFolder(std::wstring path) : m_path(std::move(path)) {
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

  bool Next(FolderEntry& entry) override {
    for (;;) {
      if (!m_hasData) {
        if (m_search == INVALID_HANDLE_VALUE || !FindNextFileW(m_search, &m_data)) return false;
      }
      m_hasData = false;
      if (IsDotOrDotDot(m_data.cFileName)) continue;
      bool lossy = false;
      entry.Name = NativeText(m_data.cFileName, &lossy);
      entry.IsFolder = (m_data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      entry.IsLink = IsLink(m_data);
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

 private:
  const std::wstring m_path;
  FolderStatus m_status = FolderStatus::Open;
  int m_error = 0;
  HANDLE m_search = INVALID_HANDLE_VALUE;
  WIN32_FIND_DATAW m_data{};
  bool m_hasData = false;
  std::uint64_t m_delivered = 0;
  mutable std::mutex m_namesMutex;
  std::map<std::uint64_t, std::wstring> m_wideNames;
};

class WindowsFolders final : public FolderSource {
 public:
  std::unique_ptr<Folder> OpenStart(std::string_view path) override {
    return std::make_unique<WindowsFolder>(StartFolderPath(WideText(path)));
  }

  std::unique_ptr<Folder> OpenChild(Folder& parent, const FolderEntry& entry) override {
    return std::make_unique<WindowsFolder>(static_cast<WindowsFolder&>(parent).PathOf(entry));
  }
};

}  // namespace

FolderSource& SystemFolders() {
  static WindowsFolders folders;
  return folders;
}

}  // namespace kestrune
