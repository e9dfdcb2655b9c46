// The window's description against the window table. The real windows are checked against
// the same description in their own tests; form_presenter_test plays the enabling rules.
#include "ui/form_description.h"

#include <gtest/gtest.h>

#include <string>

namespace kestrune {
namespace {

std::size_t Index(ControlId id) {
  return static_cast<std::size_t>(id);
}

struct TableRow {
  const char* Member;
  ControlKind Kind;
  const char* Parent;  // "window" or the group box's member name
  Rect Place;
  const char* Caption;  // nullptr: filled by FormCreate
  bool Checked;
  bool Enabled;
  int TabOrder;
};

using K = ControlKind;

// The window table, in declaration order.
const TableRow kTable[] = {
    {"GroupBoxCodePage", K::GroupBox, "window", {240, 48, 121, 57}, " Кодировка ", 0, 1, 4},
    {"RadioButtonDos", K::RadioButton, "GroupBoxCodePage", {8, 32, 105, 17}, "DOS 866", 0, 1, 1},
    {"RadioButtonWin",
     K::RadioButton,
     "GroupBoxCodePage",
     {8, 16, 105, 17},
     "Windows 1251",
     1,
     1,
     0},
    {"EditStartDir", K::FolderEdit, "window", {8, 24, 353, 21}, nullptr, 0, 1, 0},
    {"EditResultFile", K::FileEdit, "window", {8, 192, 353, 21}, nullptr, 0, 1, 8},
    {"LabelStartDir",
     K::Label,
     "window",
     {8, 8, 227, 13},
     "Папка, с которой начинать строить дерево:",
     0,
     1,
     -1},
    {"LabelResultFile",
     K::Label,
     "window",
     {8, 176, 202, 13},
     "Файл, в который поместить результат:",
     0,
     1,
     -1},
    {"ButtonOpenResult", K::Button, "window", {240, 224, 121, 25}, "Открыть результат", 0, 1, 11},
    {"ButtonStart", K::Button, "window", {8, 224, 121, 25}, "Построить дерево", 0, 1, 9},
    {"ButtonAbort", K::Button, "window", {140, 224, 89, 25}, "Прервать", 0, 0, 10},
    {"LabelMaxLevel",
     K::Label,
     "window",
     {8, 52, 161, 13},
     "Уровень погружения в дерево:",
     0,
     1,
     -1},
    {"EditMaxLevel", K::Edit, "window", {176, 48, 49, 21}, nullptr, 0, 1, 1},
    {"EditFileChar", K::Edit, "window", {176, 88, 49, 21}, ">", 0, 1, 3},
    {"LabelFileChar",
     K::Label,
     "window",
     {8, 92, 161, 13},
     "Префикс, обозначающий файл:",
     0,
     1,
     -1},
    {"CheckBoxFileNames",
     K::CheckBox,
     "window",
     {8, 72, 169, 17},
     "Выводить названия файлов",
     1,
     1,
     2},
    {"GroupBoxResultView", K::GroupBox, "window", {8, 112, 121, 57}, " Вид результата ", 0, 1, 7},
    {"RadioButtonResultTree",
     K::RadioButton,
     "GroupBoxResultView",
     {8, 16, 105, 17},
     "Дерево",
     1,
     1,
     0},
    {"RadioButtonResultFlat",
     K::RadioButton,
     "GroupBoxResultView",
     {8, 32, 105, 17},
     "Плоский список",
     0,
     1,
     1},
    {"CheckBoxDirsUpper",
     K::CheckBox,
     "window",
     {152, 136, 201, 17},
     "Имена папок заглавными буквами",
     0,
     1,
     5},
    {"CheckBoxFilesLower",
     K::CheckBox,
     "window",
     {152, 152, 201, 17},
     "Имена файлов строчными буквами",
     0,
     1,
     6},
    {"CheckBoxFilesOnly",
     K::CheckBox,
     "window",
     {152, 120, 201, 17},
     "Выводить только названия файлов",
     0,
     0,
     12},
};

TEST(FormDescriptionTest, WindowIsTheTable) {
  EXPECT_STREQ(kFormMain.Caption, "Kestrune " KESTRUNE_VERSION);
  EXPECT_EQ(kFormMain.ClientWidth, 369);
  EXPECT_EQ(kFormMain.ClientHeight, 258);
  EXPECT_STREQ(kFormMain.FontName, "Tahoma");
  EXPECT_EQ(kFormMain.FontPixels, 11);
  ASSERT_EQ(std::size(kTable), kControlCount);
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const TableRow& row = kTable[i];
    const ControlRow& described = kFormMainControls[i];
    SCOPED_TRACE(row.Member);
    EXPECT_STREQ(described.Member, row.Member);
    EXPECT_EQ(described.Kind, row.Kind);
    EXPECT_STREQ(
        described.Parent == kInWindow ? "window" : kFormMainControls[described.Parent].Member,
        row.Parent);
    EXPECT_EQ(described.Place, row.Place);
    EXPECT_STREQ(described.Caption == nullptr ? "(FormCreate)" : described.Caption,
                 row.Caption == nullptr ? "(FormCreate)" : row.Caption);
    EXPECT_EQ(described.Checked, row.Checked);
    EXPECT_EQ(described.Enabled, row.Enabled);
    EXPECT_EQ(described.TabOrder, row.TabOrder);
    // Only the two labels whose size the table does not fix size themselves.
    EXPECT_EQ(described.AutoSize,
              i == Index(ControlId::LabelStartDir) || i == Index(ControlId::LabelResultFile));
    // No accelerators anywhere.
    if (described.Caption != nullptr) {
      EXPECT_EQ(std::string(described.Caption).find('&'), std::string::npos);
    }
  }
}

TEST(FormDescriptionTest, OnlyTwoControlsHaveHintsOfTwoLines) {
  for (std::size_t i = 0; i < kControlCount; ++i) {
    const char* hint = kFormMainControls[i].Hint;
    if (i == Index(ControlId::EditMaxLevel)) {
      EXPECT_STREQ(hint,
                   "Уровень погружения в дерево должен\nбыть целым числом в интервале 1..255!");
    } else if (i == Index(ControlId::ButtonOpenResult)) {
      EXPECT_STREQ(hint,
                   "Открывает файл результата программой,\nассоциированной с расширением файла");
    } else {
      EXPECT_EQ(hint, nullptr) << kFormMainControls[i].Member;
    }
  }
}

TEST(FormDescriptionTest, EveryControlThatTakesTheFocusHasTheNameOfWhatItIs) {
  struct Case {
    ControlId Control;
    const char* Name;
  };
  const Case kCases[] = {
      // Fields: the label in front of them, as the user reads the window.
      {ControlId::EditStartDir, "Папка, с которой начинать строить дерево:"},
      {ControlId::EditMaxLevel, "Уровень погружения в дерево:"},
      {ControlId::EditFileChar, "Префикс, обозначающий файл:"},
      {ControlId::EditResultFile, "Файл, в который поместить результат:"},
      // Group boxes without the blanks that set their captions off from the frame.
      {ControlId::GroupBoxCodePage, "Кодировка"},
      {ControlId::GroupBoxResultView, "Вид результата"},
      // Everything else: its caption.
      {ControlId::RadioButtonDos, "DOS 866"},
      {ControlId::ButtonStart, "Построить дерево"},
      {ControlId::CheckBoxFilesOnly, "Выводить только названия файлов"},
  };
  for (const Case& c : kCases) {
    EXPECT_EQ(AccessibleName(c.Control), c.Name) << Described(c.Control).Member;
  }
  for (ControlId id : TabSequence()) {
    EXPECT_FALSE(AccessibleName(id).empty()) << Described(id).Member;
  }
}

TEST(FormDescriptionTest, EveryControlLiesInsideItsParent) {
  for (const ControlRow& described : kFormMainControls) {
    SCOPED_TRACE(described.Member);
    const Rect& place = described.Place;
    EXPECT_GE(place.Left, 0);
    EXPECT_GE(place.Top, 0);
    if (described.Parent == kInWindow) {
      EXPECT_LE(place.Left + place.Width, kFormMain.ClientWidth);
      EXPECT_LE(place.Top + place.Height, kFormMain.ClientHeight);
      continue;
    }
    // A radio button sits in its group box, below the caption on the frame's top line,
    // and the box was made before it.
    const ControlRow& box = kFormMainControls[described.Parent];
    EXPECT_EQ(box.Kind, ControlKind::GroupBox);
    EXPECT_EQ(described.Kind, ControlKind::RadioButton);
    EXPECT_LT(described.Parent, &described - kFormMainControls.data());
    EXPECT_GE(place.Top, kFormMain.TextHeight);
    EXPECT_LE(place.Left + place.Width, box.Place.Width);
    EXPECT_LE(place.Top + place.Height, box.Place.Height);
  }
}

TEST(FormDescriptionTest, TabVisitsTheControlsInTheirOrder) {
  // Labels take no focus; each group box stands for its radio buttons.
  const std::vector<ControlId> expected = {
      ControlId::EditStartDir,          ControlId::EditMaxLevel,
      ControlId::CheckBoxFileNames,     ControlId::EditFileChar,
      ControlId::RadioButtonWin,        ControlId::RadioButtonDos,
      ControlId::CheckBoxDirsUpper,     ControlId::CheckBoxFilesLower,
      ControlId::RadioButtonResultTree, ControlId::RadioButtonResultFlat,
      ControlId::EditResultFile,        ControlId::ButtonStart,
      ControlId::ButtonAbort,           ControlId::ButtonOpenResult,
      ControlId::CheckBoxFilesOnly,
  };
  EXPECT_EQ(TabSequence(), expected);
  // Each group box holds two radio buttons, exactly one of them checked.
  for (ControlId box : {ControlId::GroupBoxCodePage, ControlId::GroupBoxResultView}) {
    const std::vector<ControlId> radios = RadioButtonsOf(box);
    ASSERT_EQ(radios.size(), 2u);
    EXPECT_NE(Described(radios[0]).Checked, Described(radios[1]).Checked);
  }
}

TEST(FormDescriptionTest, FirstStatesAreWhatTheRulesGiveForTheFirstMarks) {
  CheckMarks marks;
  marks.FileNames = Described(ControlId::CheckBoxFileNames).Checked;
  marks.View =
      Described(ControlId::RadioButtonResultFlat).Checked ? ResultView::Flat : ResultView::Tree;
  marks.FilesOnly = Described(ControlId::CheckBoxFilesOnly).Checked;
  for (ControlId clicked : {ControlId::CheckBoxFileNames, ControlId::RadioButtonResultFlat,
                            ControlId::RadioButtonResultTree, ControlId::CheckBoxFilesOnly}) {
    const std::vector<EnabledState> states = EnablingRule(clicked, marks);
    EXPECT_FALSE(states.empty());
    for (const EnabledState& state : states) {
      EXPECT_EQ(state.Enabled, Described(state.Control).Enabled) << Described(state.Control).Member;
    }
  }
  EXPECT_TRUE(EnablingRule(ControlId::CheckBoxDirsUpper, marks).empty());
}

TEST(FormDescriptionTest, DpiRuleScalesTheFontAndThenEveryPlaceByItsTextHeight) {
  struct Row {
    int Dpi;
    int FontPixels;
  };
  // 11 pixels at 96 dpi, scaled by the resolution and rounded.
  for (const Row& row : {Row{96, 11}, Row{120, 14}, Row{144, 17}, Row{192, 22}}) {
    EXPECT_EQ(ScaledFontPixels(row.Dpi), row.FontPixels) << row.Dpi;
  }
  // Places follow the scaled font's text height, 13 pixels at 96 dpi.
  const Rect start = Described(ControlId::ButtonStart).Place;  // 8, 224, 121, 25
  EXPECT_EQ(ScaleToText(start, 13), start);
  EXPECT_EQ(ScaleToText(start, 16), (Rect{10, 276, 149, 31}));
  EXPECT_EQ(ScaleToText(start, 21), (Rect{13, 362, 195, 40}));
  EXPECT_EQ(ScaleToText(kFormMain.ClientWidth, 21), 596);
  EXPECT_EQ(ScaleToText(kFormMain.ClientHeight, 21), 417);
}

}  // namespace
}  // namespace kestrune
