#include "ui/form_description.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "listing/start_values.h"

namespace kestrune {
namespace {

constexpr int Index(ControlId id) {
  return static_cast<int>(id);
}

constexpr int kCodePage = Index(ControlId::GroupBoxCodePage);
constexpr int kResultView = Index(ControlId::GroupBoxResultView);

using K = ControlKind;

}  // namespace

// clang-format off
const std::array<ControlRow, kControlCount> kFormMainControls = {{
  // Kind         Member                   Parent       Place                 Caption
  //   Checked Enabled TabOrder Hint AutoSize
  {K::GroupBox,    "GroupBoxCodePage",      kInWindow,   {240, 48, 121, 57},   " Кодировка ",
     false, true,  4,  nullptr, false},
  {K::RadioButton, "RadioButtonDos",        kCodePage,   {8, 32, 105, 17},     "DOS 866",
     false, true,  1,  nullptr, false},
  {K::RadioButton, "RadioButtonWin",        kCodePage,   {8, 16, 105, 17},     "Windows 1251",
     true,  true,  0,  nullptr, false},
  {K::FolderEdit,  "EditStartDir",          kInWindow,   {8, 24, 353, 21},     nullptr,
     false, true,  0,  nullptr, false},
  {K::FileEdit,    "EditResultFile",        kInWindow,   {8, 192, 353, 21},    nullptr,
     false, true,  8,  nullptr, false},
  {K::Label,       "LabelStartDir",         kInWindow,   {8, 8, 227, 13},
     "Папка, с которой начинать строить дерево:",
     false, true, -1,  nullptr, true},
  {K::Label,       "LabelResultFile",       kInWindow,   {8, 176, 202, 13},
     "Файл, в который поместить результат:",
     false, true, -1,  nullptr, true},
  {K::Button,      "ButtonOpenResult",      kInWindow,   {240, 224, 121, 25},  "Открыть результат",
     false, true,  11,
     "Открывает файл результата программой,\nассоциированной с расширением файла", false},
  {K::Button,      "ButtonStart",           kInWindow,   {8, 224, 121, 25},    "Построить дерево",
     false, true,  9,  nullptr, false},
  {K::Button,      "ButtonAbort",           kInWindow,   {140, 224, 89, 25},   "Прервать",
     false, false, 10, nullptr, false},
  {K::Label,       "LabelMaxLevel",         kInWindow,   {8, 52, 161, 13},
     "Уровень погружения в дерево:",
     false, true, -1,  nullptr, false},
  {K::Edit,        "EditMaxLevel",          kInWindow,   {176, 48, 49, 21},    nullptr,
     false, true,  1,
     "Уровень погружения в дерево должен\nбыть целым числом в интервале 1..255!", false},
  {K::Edit,        "EditFileChar",          kInWindow,   {176, 88, 49, 21},    kDefaultFilePrefix,
     false, true,  3,  nullptr, false},
  {K::Label,       "LabelFileChar",         kInWindow,   {8, 92, 161, 13},
     "Префикс, обозначающий файл:",
     false, true, -1,  nullptr, false},
  {K::CheckBox,    "CheckBoxFileNames",     kInWindow,   {8, 72, 169, 17},
     "Выводить названия файлов",
     true,  true,  2,  nullptr, false},
  {K::GroupBox,    "GroupBoxResultView",    kInWindow,   {8, 112, 121, 57},    " Вид результата ",
     false, true,  7,  nullptr, false},
  {K::RadioButton, "RadioButtonResultTree", kResultView, {8, 16, 105, 17},     "Дерево",
     true,  true,  0,  nullptr, false},
  {K::RadioButton, "RadioButtonResultFlat", kResultView, {8, 32, 105, 17},     "Плоский список",
     false, true,  1,  nullptr, false},
  {K::CheckBox,    "CheckBoxDirsUpper",     kInWindow,   {152, 136, 201, 17},
     "Имена папок заглавными буквами",
     false, true,  5,  nullptr, false},
  {K::CheckBox,    "CheckBoxFilesLower",    kInWindow,   {152, 152, 201, 17},
     "Имена файлов строчными буквами",
     false, true,  6,  nullptr, false},
  {K::CheckBox,    "CheckBoxFilesOnly",     kInWindow,   {152, 120, 201, 17},
     "Выводить только названия файлов",
     false, false, 12, nullptr, false},
}};

const char* const kOpenFolderPicture[17] = {
    "14 12 4 1",
    "  c None",
    ". c #000000",
    "b c #C8A000",
    "f c #FFE870",
    "              ",
    "  ....        ",
    " .bbbb.       ",
    " .bbbbb...... ",
    " .bbbbbbbbbb. ",
    " .bbb.........",
    " .bb.ffffffff.",
    " .b.ffffffff. ",
    " ..ffffffff.  ",
    " .ffffffff.   ",
    " ..........   ",
    "              ",
};
// clang-format on

std::vector<ControlId> ChildrenOf(int parent) {
  std::vector<ControlId> children;
  for (std::size_t i = 0; i < kControlCount; ++i) {
    if (kFormMainControls[i].Parent == parent) children.push_back(ControlId(i));
  }
  const auto place = [](ControlId id) {
    return Described(id).TabOrder >= 0 ? Described(id).TabOrder : std::numeric_limits<int>::max();
  };
  std::stable_sort(children.begin(), children.end(),
                   [&](ControlId a, ControlId b) { return place(a) < place(b); });
  return children;
}

std::vector<ControlId> TabSequence() {
  std::vector<ControlId> sequence;
  for (ControlId id : ChildrenOf(kInWindow)) {
    if (Described(id).TabOrder < 0) continue;
    if (Described(id).Kind == ControlKind::GroupBox) {
      for (ControlId radio : RadioButtonsOf(id)) sequence.push_back(radio);
    } else {
      sequence.push_back(id);
    }
  }
  return sequence;
}

std::vector<ControlId> RadioButtonsOf(ControlId box) {
  return ChildrenOf(Index(box));
}

std::vector<EnabledState> EnablingRule(ControlId clicked, const CheckMarks& marks) {
  const bool tree = marks.View == ResultView::Tree;
  const bool flat = marks.View == ResultView::Flat;
  switch (clicked) {
    case ControlId::CheckBoxFileNames:
      return {{ControlId::EditFileChar, marks.FileNames && tree},
              {ControlId::LabelFileChar, marks.FileNames && tree},
              {ControlId::CheckBoxFilesLower, marks.FileNames},
              {ControlId::CheckBoxFilesOnly, marks.FileNames && flat}};
    case ControlId::RadioButtonResultFlat:
      return {{ControlId::EditFileChar, tree},
              {ControlId::LabelFileChar, tree},
              {ControlId::CheckBoxDirsUpper, !marks.FilesOnly},
              {ControlId::CheckBoxFilesOnly, flat && marks.FileNames}};
    case ControlId::RadioButtonResultTree:
      return {{ControlId::EditFileChar, tree},
              {ControlId::LabelFileChar, tree},
              {ControlId::CheckBoxFilesOnly, !tree}};
    case ControlId::CheckBoxFilesOnly:
      return {{ControlId::CheckBoxDirsUpper, !marks.FilesOnly}};
    default:
      return {};
  }
}

std::string AccessibleName(ControlId id) {
  // The label that names each edit field, as the user reads the window.
  constexpr std::array<std::pair<ControlId, ControlId>, 4> kLabelOf = {{
      {ControlId::EditStartDir, ControlId::LabelStartDir},
      {ControlId::EditMaxLevel, ControlId::LabelMaxLevel},
      {ControlId::EditFileChar, ControlId::LabelFileChar},
      {ControlId::EditResultFile, ControlId::LabelResultFile},
  }};
  ControlId named = id;
  for (const auto& [field, label] : kLabelOf) {
    if (field == id) named = label;
  }
  const char* caption = Described(named).Caption;
  std::string name = caption != nullptr ? caption : "";
  const std::size_t first = name.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return name.substr(first, name.find_last_not_of(' ') - first + 1);
}

int ScaledFontPixels(int dpi) {
  return static_cast<int>(std::lround(double(kFormMain.FontPixels) * dpi / 96));
}

int ScaleToText(int length, int textHeight) {
  return static_cast<int>(std::lround(double(length) * textHeight / kFormMain.TextHeight));
}

Rect ScaleToText(const Rect& place, int textHeight) {
  return {ScaleToText(place.Left, textHeight), ScaleToText(place.Top, textHeight),
          ScaleToText(place.Width, textHeight), ScaleToText(place.Height, textHeight)};
}

}  // namespace kestrune
