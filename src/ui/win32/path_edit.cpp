#include "ui/win32/path_edit.h"

#include <windows.h>

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <algorithm>
#include <charconv>
#include <cstring>
#include <map>
#include <string_view>
#include <vector>

#include "platform/wide_path_windows.h"
#include "ui/form_description.h"
#include "ui/win32/message_boxes.h"

namespace kestrune {
namespace {

// Longest path the system takes, in characters, with its terminating zero.
constexpr DWORD kPathCapacity = 32768;

// An image: its pixels 0xAARRGGBB, row by row from the top.
struct Pixels {
  int Width = 0;
  int Height = 0;
  std::vector<std::uint32_t> Colours;
};

// The browse buttons' picture, each of its pixels `scale` x `scale` pixels; "None" is
// transparent.
Pixels BrowsePicture(int scale) {
  int sizes[3] = {};  // width, height, number of colours
  const char* at = kOpenFolderPicture[0];
  for (int& value : sizes) {
    at = std::from_chars(at, at + std::strlen(at), value).ptr;
    while (*at == ' ') ++at;
  }
  const int colours = sizes[2];
  std::map<char, std::uint32_t> palette;
  for (int i = 1; i <= colours; ++i) {
    const std::string_view line = kOpenFolderPicture[i];
    const std::size_t hash = line.find('#');
    std::uint32_t rgb = 0;
    if (hash != std::string_view::npos) {
      std::from_chars(line.data() + hash + 1, line.data() + line.size(), rgb, 16);
      rgb |= 0xFF000000u;
    }
    palette[line[0]] = rgb;
  }
  Pixels picture{sizes[0] * scale, sizes[1] * scale, {}};
  for (int y = 0; y < picture.Height; ++y) {
    const char* row = kOpenFolderPicture[1 + colours + y / scale];
    for (int x = 0; x < picture.Width; ++x) picture.Colours.push_back(palette[row[x / scale]]);
  }
  return picture;
}

// An icon of `picture`, whose fully transparent pixels are left out by its mask.
HICON MakeIcon(const Pixels& picture) {
  BITMAPV5HEADER header{};
  header.bV5Size = sizeof(header);
  header.bV5Width = picture.Width;
  header.bV5Height = -picture.Height;  // top-down
  header.bV5Planes = 1;
  header.bV5BitCount = 32;
  header.bV5Compression = BI_BITFIELDS;
  header.bV5RedMask = 0x00FF0000;
  header.bV5GreenMask = 0x0000FF00;
  header.bV5BlueMask = 0x000000FF;
  header.bV5AlphaMask = 0xFF000000;
  void* bits = nullptr;
  HBITMAP colour = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&header), DIB_RGB_COLORS,
                                    &bits, nullptr, 0);
  if (colour == nullptr) return nullptr;
  std::memcpy(bits, picture.Colours.data(), picture.Colours.size() * sizeof(std::uint32_t));
  // One bit a pixel, rows of whole 16-bit words; 1 is transparent.
  const int stride = (picture.Width + 15) / 16 * 2;
  std::vector<unsigned char> mask(static_cast<std::size_t>(stride * picture.Height), 0);
  for (int y = 0; y < picture.Height; ++y) {
    for (int x = 0; x < picture.Width; ++x) {
      if (picture.Colours[std::size_t(y * picture.Width + x)] != 0) continue;
      mask[std::size_t(y * stride + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
    }
  }
  HBITMAP transparent = CreateBitmap(picture.Width, picture.Height, 1, 1, mask.data());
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
  // The button shows its picture alone; its text is the name a screen reader speaks.
  const std::wstring name = WideText(kind == Kind::Folder ? kBrowseFolderName : kBrowseFileName);
  m_button = CreateWindowExW(0, WC_BUTTONW, name.c_str(),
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
  HICON picture = MakeIcon(BrowsePicture(pictureScale));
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
