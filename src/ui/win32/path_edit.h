// A path field: an edit control with a browse button inside its right end.
#pragma once

#include <windows.h>

#include <string>

namespace kestrune {

/// Makes an edit control a field for a folder or a file: a browse button inside its right
/// end opens the shell's folder browser or the Open dialog, and Alt+Down does what the
/// button does. A path picked in a dialog replaces the field's text as it is (never quoted);
/// Cancel leaves the text alone. Either way the keyboard focus returns to the field.
class PathEdit {
 public:
  enum class Kind {
    Folder,  ///< chooses an existing folder
    File,    ///< chooses a file with the Open dialog
  };

  /// Takes over `edit`, which must outlive the object, and puts the button in it.
  PathEdit(HWND edit, Kind kind);
  ~PathEdit();
  PathEdit(const PathEdit&) = delete;
  PathEdit& operator=(const PathEdit&) = delete;

  HWND Button() const { return m_button; }

  /// The button's width in pixels, and its picture's pixels each `pictureScale` screen
  /// pixels wide and high. The text stops short of the button.
  void SetScale(int buttonWidth, int pictureScale);

  /// Opens the dialog of the field's kind, modal, and returns when it is closed.
  void Browse();

  /// The folder that the folder browser opens at now, as a full path: the field's folder
  /// when it exists; for an empty field the folder last chosen; else the root of the
  /// current drive.
  std::wstring FolderToShow() const;

 private:
  static LRESULT CALLBACK EditProc(HWND edit, UINT message, WPARAM wParam, LPARAM lParam,
                                   UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK ParentProc(HWND parent, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
  static LRESULT CALLBACK ButtonProc(HWND button, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR id, DWORD_PTR self);
  void BrowseFolder();
  void BrowseFile();
  void PlaceButton();

  HWND m_edit;
  HWND m_button;
  Kind m_kind;
  HICON m_picture = nullptr;
  int m_buttonWidth;
  /// The folder last chosen, or the folder of the file last chosen.
  std::wstring m_lastFolder;
};

}  // namespace kestrune
