// The main window as every toolkit draws it: the window itself, its 21 controls with their
// places, captions, first states and tab order, and the rules by which option controls
// enable and disable one another. No toolkit here: the Qt window and the Win32 window are
// each a loop over this description.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <vector>

#include "listing/listing_options.h"
#include "version.h"

namespace kestrune {

/// The program's title, as the taskbar, the window and the plain message box show it.
inline constexpr const char* kApplicationTitle = "Kestrune " KESTRUNE_VERSION;

/// The window's controls in declaration order; the value indexes kFormMainControls.
enum class ControlId {
  GroupBoxCodePage,
  RadioButtonDos,
  RadioButtonWin,
  EditStartDir,
  EditResultFile,
  LabelStartDir,
  LabelResultFile,
  ButtonOpenResult,
  ButtonStart,
  ButtonAbort,
  LabelMaxLevel,
  EditMaxLevel,
  EditFileChar,
  LabelFileChar,
  CheckBoxFileNames,
  GroupBoxResultView,
  RadioButtonResultTree,
  RadioButtonResultFlat,
  CheckBoxDirsUpper,
  CheckBoxFilesLower,
  CheckBoxFilesOnly,
};
inline constexpr std::size_t kControlCount = 21;

/// What a control is; FolderEdit and FileEdit are edit fields with a browse button.
enum class ControlKind {
  GroupBox,
  RadioButton,
  FolderEdit,
  FileEdit,
  Label,
  Button,
  Edit,
  CheckBox
};

/// A place in the window or in a group box, in pixels at 96 dpi.
struct Rect {
  int Left = 0;
  int Top = 0;
  int Width = 0;
  int Height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

/// The Parent of a control placed in the window itself.
inline constexpr int kInWindow = -1;

/// One row of the window's table.
struct ControlRow {
  ControlKind Kind;
  const char* Member;   ///< the control's name, "ButtonStart"
  int Parent;           ///< index of its group box, or kInWindow
  Rect Place;           ///< relative to the parent; a label that sizes itself keeps Left, Top
  const char* Caption;  ///< UTF-8, used as it stands; nullptr for the fields FormCreate fills
  bool Checked;
  bool Enabled;
  int TabOrder;      ///< within its parent; -1 for a label, which takes no focus
  const char* Hint;  ///< two lines joined by "\n", or nullptr
  bool AutoSize;     ///< a label that sizes itself to its text
};

/// The table of the window's controls, in declaration order (ControlId).
extern const std::array<ControlRow, kControlCount> kFormMainControls;

/// The row of `id`.
inline const ControlRow& Described(ControlId id) {
  return kFormMainControls[static_cast<std::size_t>(id)];
}

/// The window itself. Every control uses the window's font.
struct WindowDescription {
  const char* Caption;
  int ClientWidth;
  int ClientHeight;
  const char* FontName;
  int FontPixels;  ///< the font's height at 96 dpi
  int TextHeight;  ///< the height of a line of text in that font: the unit of the DPI rule
};
inline constexpr WindowDescription kFormMain{kApplicationTitle, 369, 258, "Tahoma", 11, 13};

/// The controls placed in `parent` (a group box's index, or kInWindow): those that take the
/// focus in their tab order, then the labels in declaration order.
std::vector<ControlId> ChildrenOf(int parent);

/// The controls that take the focus, in the order Tab visits them: each group box stands
/// for its radio buttons in their own order.
std::vector<ControlId> TabSequence();

/// The radio buttons of the group box `box`, in their tab order.
std::vector<ControlId> RadioButtonsOf(ControlId box);

/// The check marks that the enabling rules read.
struct CheckMarks {
  bool FileNames = true;  ///< CheckBoxFileNames
  ResultView View = ResultView::Tree;
  bool FilesOnly = false;  ///< CheckBoxFilesOnly
};

/// One enabled state that a rule sets.
struct EnabledState {
  ControlId Control;
  bool Enabled;
  friend bool operator==(const EnabledState&, const EnabledState&) = default;
};

/// The enabling rule of `clicked`'s click handler (CheckBoxFileNamesClick,
/// RadioButtonResultFlatClick, RadioButtonResultTreeClick, CheckBoxFilesOnlyClick): the
/// enabled states it sets for `marks`, in the order it sets them. No rule changes a check
/// mark. Empty for a control without a rule.
std::vector<EnabledState> EnablingRule(ControlId clicked, const CheckMarks& marks);

/// The font height for a screen of `dpi` pixels per inch: FontPixels scaled by dpi / 96.
int ScaledFontPixels(int dpi);

/// A place scaled for a font whose line of text is `textHeight` pixels high: every position
/// and size by textHeight / TextHeight, rounded to the nearest pixel.
Rect ScaleToText(const Rect& place, int textHeight);
int ScaleToText(int length, int textHeight);

/// The name by which a screen reader speaks of `id`: an edit field is named by the caption
/// of the label in front of it, every other control by its own caption, without the blanks
/// around it. No visible text: the window shows only the captions of its table.
std::string AccessibleName(ControlId id);

/// What the browse button of a path field does, as a screen reader names it.
inline constexpr const char* kBrowseFolderName = "Выбрать папку";
inline constexpr const char* kBrowseFileName = "Выбрать файл";

/// The browse button inside the right end of a path field, in pixels at 96 dpi.
inline constexpr int kBrowseButtonWidth = 21;

/// The picture on both browse buttons: a small open folder, 14 x 12, in XPM: a header
/// line, one line per colour ("None" is transparent), then one line per row of pixels.
extern const char* const kOpenFolderPicture[17];

/// The caption of the error box.
inline constexpr const char* kErrorBoxCaption = "Ошибка";

/// The result-file field's dialog: its title and its one filter, which takes every file.
inline constexpr const char* kResultFileDialogTitle = "Список";
inline constexpr const char* kResultFileDialogFilter = "Все файлы (*.*)";

}  // namespace kestrune
