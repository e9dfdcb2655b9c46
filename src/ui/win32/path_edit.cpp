#include "ui/win32/path_edit.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"
#include "ui/win32/message_boxes.h"

namespace kestrune {
namespace {

// Longest path the system takes, in characters, with its terminating zero.
constexpr DWORD kPathCapacity = 32768;

// The browse buttons' picture as an icon, each pixel `scale` x `scale` screen pixels; its
// "None" pixels transparent.
HICON MakePicture(int scale) {
  int width = 0;
  int height = 0;
  int colours = 0;
  std::sscanf(kOpenFolderPicture[0], "%d %d %d", &width, &height, &colours);
  std::map<char, std::uint32_t> palette;  // 0xAARRGGBB
  for (int i = 1; i <= colours; ++i) {
    const char* line = kOpenFolderPicture[i];
    unsigned rgb = 0;
    const bool opaque = std::sscanf(line + 1, " c #%6x", &rgb) == 1;
    palette[line[0]] = opaque ? 0xFF000000u | rgb : 0;
  }
  width *= scale;
  height *= scale;
  std::vector<std::uint32_t> pixels;
  std::vector<unsigned char> mask;  // one bit a pixel, rows of whole 16-bit words; 1: clear
  const int maskStride = (width + 15) / 16 * 2;
  mask.assign(static_cast<std::size_t>(maskStride * height), 0);
  for (int y = 0; y < height; ++y) {
    const char* row = kOpenFolderPicture[1 + colours + y / scale];
    for (int x = 0; x < width; ++x) {
      const std::uint32_t colour = palette[row[x / scale]];
      pixels.push_back(colour);
      if (colour == 0) mask[y * maskStride + x / 8] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = width;
  header.bV5Height = -height;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP colour = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  ReleaseDC(nullptr, screen);
  if (colour == nullptr) return nullptr;
  std::memcpy(bits, pixels.data(), pixels.size() * sizeof(pixels[0]));
  HBITMAP transparent = CreateBitmap(width, height, 1, 1, mask.data());
  ICONINFO info{TRUE, 0, 0, transparent, colour};
  HICON icon = CreateIconIndirect(&info);
  DeleteObject(colour);
  DeleteObject(transparent);
  return icon;
}

std::wstring TextOf(HWND window) {
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), int(text.size()))));
  return text;
}

bool IsFolder(const std::wstring& path) {
  if (path.empty()) return false;
  const DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// `path` made absolute against the current folder; empty when the system refuses it.
std::wstring FullPath(const std::wstring& path) {
  std::wstring full(kPathCapacity, L'\0');
  const DWORD length = GetFullPathNameW(path.c_str(), kPathCapacity, full.data(), nullptr);
  full.resize(length < kPathCapacity ? length : 0);
  return full;
}

// A name the Open dialog's file-name box can show: no folder and none of the characters
// that Windows refuses in names.
bool IsFileName(const std::wstring& name) {
  return !name.empty() && name.find_first_of(L"<>:\"/\\|?*") == std::wstring::npos &&
         std::none_of(name.begin(), name.end(), [](wchar_t c) { return c < 32; });
}

int CALLBACK FolderBrowserEvent(HWND dialog, UINT message, LPARAM, LPARAM start) {
  if (message != BFFM_INITIALIZED) return 0;
  // Centred on the screen, with the starting folder selected.
  RECT place{};
  GetWindowRect(dialog, &place);
  const int width = place.right - place.left;
  const int height = place.bottom - place.top;
  SetWindowPos(dialog, nullptr, (GetSystemMetrics(SM_CXSCREEN) - width) / 2,
               (GetSystemMetrics(SM_CYSCREEN) - height) / 2, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, start);
  return 0;
}

// Keeps the process's current folder, against which relative result-file names are
// resolved, across a file dialog, which may change it.
class CurrentFolderKept {
 public:
  CurrentFolderKept() : m_folder(FullPath(L".")) {}
  ~CurrentFolderKept() {
    if (!m_folder.empty()) SetCurrentDirectoryW(m_folder.c_str());
  }

 private:
  std::wstring m_folder;
};

}  // namespace

PathEdit::PathEdit(HWND edit, Kind kind)
    : m_edit(edit), m_kind(kind), m_buttonWidth(kBrowseButtonWidth) {
  // The button lies over the field, above it among their parent's children, and the field
  // never paints where the button is. (As the field's own child it would be painted over
  // by wine's edit control.)
  HWND parent = GetParent(m_edit);
  SetWindowLongPtrW(m_edit, GWL_STYLE, GetWindowLongPtrW(m_edit, GWL_STYLE) | WS_CLIPSIBLINGS);
  m_button = CreateWindowExW(0, WC_BUTTONW, L"",
                             WS_CHILD | WS_VISIBLE | WS_GROUP | BS_PUSHBUTTON | BS_ICON, 0, 0, 0, 0,
                             parent, nullptr, nullptr, nullptr);
  SetWindowPos(m_button, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  SetWindowSubclass(m_edit, EditProc, 0, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(m_button, ButtonProc, 0, reinterpret_cast<DWORD_PTR>(this));
  SetWindowSubclass(parent, ParentProc, reinterpret_cast<UINT_PTR>(this),
                    reinterpret_cast<DWORD_PTR>(this));
  SetScale(m_buttonWidth, 1);
}

PathEdit::~PathEdit() {
  RemoveWindowSubclass(GetParent(m_edit), ParentProc, reinterpret_cast<UINT_PTR>(this));
  RemoveWindowSubclass(m_button, ButtonProc, 0);
  RemoveWindowSubclass(m_edit, EditProc, 0);
  if (m_picture != nullptr) DestroyIcon(m_picture);
}

void PathEdit::SetScale(int buttonWidth, int pictureScale) {
  m_buttonWidth = buttonWidth;
  HICON picture = MakePicture(pictureScale);
  SendMessageW(m_button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(picture));
  if (m_picture != nullptr) DestroyIcon(m_picture);
  m_picture = picture;
  PlaceButton();
}

void PathEdit::PlaceButton() {
  RECT client{};
  GetClientRect(m_edit, &client);
  RECT place{client.right - m_buttonWidth, 0, client.right, client.bottom};
  MapWindowPoints(m_edit, GetParent(m_edit), reinterpret_cast<POINT*>(&place), 2);
  SetWindowPos(m_button, nullptr, place.left, place.top, m_buttonWidth, client.bottom,
               SWP_NOZORDER | SWP_NOACTIVATE);
  // The text stops short of the button.
  RECT text{};
  SendMessageW(m_edit, EM_GETRECT, 0, reinterpret_cast<LPARAM>(&text));
  text.right = client.right - m_buttonWidth;
  SendMessageW(m_edit, EM_SETRECTNP, 0, reinterpret_cast<LPARAM>(&text));
}

void PathEdit::Browse() {
  // A handler of the window like its others: an exception is shown and goes no further.
  RunGuarded(GetAncestor(m_edit, GA_ROOT), [this] {
    if (m_kind == Kind::Folder) {
      BrowseFolder();
    } else {
      BrowseFile();
    }
  });
  SetFocus(m_edit);
}

std::wstring PathEdit::FolderToShow() const {
  const std::wstring text = TextOf(m_edit);
  const std::wstring candidate = text.empty() ? m_lastFolder : text;
  return IsFolder(candidate) ? FullPath(candidate) : FullPath(L"\\");
}

void PathEdit::BrowseFolder() {
  const std::wstring start = FolderToShow();
  BROWSEINFOW browse{};
  browse.hwndOwner = GetAncestor(m_edit, GA_ROOT);
  browse.ulFlags = BIF_RETURNONLYFSDIRS;
  browse.lpfn = FolderBrowserEvent;
  browse.lParam = reinterpret_cast<LPARAM>(start.c_str());
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&browse);
  if (chosen == nullptr) return;
  std::wstring path(kPathCapacity, L'\0');
  const bool named = SHGetPathFromIDListEx(chosen, path.data(), kPathCapacity, GPFIDL_DEFAULT);
  CoTaskMemFree(chosen);
  if (!named) return;
  // The system names a drive's root with its backslash and any other folder without one.
  path.resize(std::wcslen(path.c_str()));
  m_lastFolder = path;
  SetWindowTextW(m_edit, path.c_str());
}

void PathEdit::BrowseFile() {
  const std::wstring text = TextOf(m_edit);
  const std::wstring full = text.empty() ? std::wstring() : FullPath(text);
  const std::size_t slash = full.find_last_of(L"\\/");
  const std::wstring folder = slash == std::wstring::npos ? full : full.substr(0, slash + 1);
  const std::wstring name = slash == std::wstring::npos ? full : full.substr(slash + 1);

  std::wstring file(kPathCapacity, L'\0');
  if (IsFileName(name)) file.replace(0, name.size(), name);
  const std::wstring title = WideText(kResultFileDialogTitle);
  std::wstring filter = WideText(kResultFileDialogFilter);
  filter.append(1, L'\0').append(L"*.*").append(2, L'\0');
  const std::wstring& startIn = IsFolder(folder) ? folder : m_lastFolder;

  OPENFILENAMEW dialog{};
  dialog.lStructSize = sizeof(dialog);
  dialog.hwndOwner = GetAncestor(m_edit, GA_ROOT);
  dialog.lpstrFilter = filter.c_str();
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = file.data();
  dialog.nMaxFile = kPathCapacity;
  dialog.lpstrInitialDir = startIn.empty() ? nullptr : startIn.c_str();
  dialog.lpstrTitle = title.c_str();
  dialog.Flags = OFN_HIDEREADONLY;
  const CurrentFolderKept keep;
  if (!GetOpenFileNameW(&dialog)) return;
  file.resize(std::wcslen(file.c_str()));
  m_lastFolder = file.substr(0, dialog.nFileOffset);
  SetWindowTextW(m_edit, file.c_str());
}

LRESULT CALLBACK PathEdit::EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                    DWORD_PTR self) {
  auto* field = reinterpret_cast<PathEdit*>(self);
  switch (message) {
    case WM_SYSKEYDOWN:
      // Alt+Down.
      if (wParam == VK_DOWN) {
        field->Browse();
        return 0;
      }
      break;
    case WM_WINDOWPOSCHANGED:
    case WM_SETFONT: {
      // The button follows the field; a new size or font resets the text's rectangle.
      const LRESULT result = DefSubclassProc(edit, message, wParam, lParam);
      field->PlaceButton();
      return result;
    }
    default:
      break;
  }
  return DefSubclassProc(edit, message, wParam, lParam);
}

LRESULT CALLBACK PathEdit::ParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self) {
  auto* field = reinterpret_cast<PathEdit*>(self);
  if (message == WM_COMMAND && reinterpret_cast<HWND>(lParam) == field->m_button &&
      HIWORD(wParam) == BN_CLICKED) {
    field->Browse();
    return 0;
  }
  return DefSubclassProc(parent, message, wParam, lParam);
}

LRESULT CALLBACK PathEdit::ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                      UINT_PTR, DWORD_PTR self) {
  // The button takes no focus: the field keeps it while the button is pressed.
  if (message == WM_SETFOCUS) {
    SetFocus(reinterpret_cast<PathEdit*>(self)->m_edit);
    return 0;
  }
  return DefSubclassProc(button, message, wParam, lParam);
}

}  // namespace kestrune
