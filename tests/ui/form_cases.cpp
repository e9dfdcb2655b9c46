#include "form_cases.h"

namespace kestrune::test {
namespace {

constexpr UserAction kNames{ControlId::CheckBoxFileNames};
constexpr UserAction kTree{ControlId::RadioButtonResultTree};
constexpr UserAction kFlat{ControlId::RadioButtonResultFlat};
constexpr UserAction kOnly{ControlId::CheckBoxFilesOnly};
constexpr UserAction kUpper{ControlId::CheckBoxDirsUpper};
constexpr UserAction kNamesKey{ControlId::CheckBoxFileNames, true};
constexpr UserAction kTreeKey{ControlId::RadioButtonResultTree, true};
constexpr UserAction kFlatKey{ControlId::RadioButtonResultFlat, true};
constexpr UserAction kOnlyKey{ControlId::CheckBoxFilesOnly, true};

}  // namespace

const std::vector<EnablingCase>& EnablingCases() {
  // States: prefix field, its label, files lower, files only, dirs upper.
  // Marks: file names, tree, flat, files only, dirs upper.
  static const std::vector<EnablingCase> cases = {
      {"start", {}, "11101", "11000"},
      // Clicking the already checked tree runs no handler: the prefix field stays disabled.
      {"tree again", {kNames, kTree}, "00001", "01000"},
      // A disabled check box takes no click.
      {"disabled only", {kOnly}, "11101", "11000"},
      {"names off in tree", {kNames}, "00001", "01000"},
      {"names off and on", {kNames, kNames}, "11101", "11000"},
      {"names by key", {kNamesKey}, "00001", "01000"},
      {"flat", {kFlat}, "00111", "10100"},
      {"flat by key", {kFlatKey}, "00111", "10100"},
      {"flat without names", {kNames, kFlat}, "00001", "00100"},
      {"names on in flat", {kNames, kFlat, kNames}, "00111", "10100"},
      // The view handlers judge the prefix by the view alone.
      {"names off, flat, tree", {kNames, kFlat, kTree}, "11001", "01000"},
      {"names off, flat, tree by key", {kNames, kFlat, kTreeKey}, "11001", "01000"},
      {"flat, only", {kFlat, kOnly}, "00110", "10110"},
      {"flat, only by key", {kFlat, kOnlyKey}, "00110", "10110"},
      {"flat, only, only", {kFlat, kOnly, kOnly}, "00111", "10100"},
      // Files only keeps its mark while disabled; dirs upper stays disabled.
      {"flat, only, tree", {kFlat, kOnly, kTree}, "11100", "11010"},
      {"flat, only, tree, flat", {kFlat, kOnly, kTree, kFlat}, "00110", "10110"},
      {"flat, only, names off", {kFlat, kOnly, kNames}, "00000", "00110"},
      // Dirs upper keeps its mark when files only disables it.
      {"upper, flat, only", {kUpper, kFlat, kOnly}, "00110", "10111"},
  };
  return cases;
}

}  // namespace kestrune::test
