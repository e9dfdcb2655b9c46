// Cases that every window of the program is checked against: the enabling rules as
// sequences of user actions and the states they leave. Toolkit-free; each window's test
// plays the actions on its real controls.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "ui/form_description.h"

namespace kestrune::test {

/// One user action: a click on Control, or the keyboard's way to the same change (Space on
/// a check box; an arrow key from the other radio button of the group box).
struct UserAction {
  ControlId Control;
  bool ByKey = false;
};

/// A sequence of actions from the window's first state, and what it leaves.
struct EnablingCase {
  const char* Name;
  std::vector<UserAction> Actions;
  const char* States;  ///< enabled ("1") or not, of the controls in kRuledControls
  const char* Marks;   ///< checked ("1") or not, of the controls in kMarkedControls
};

/// The controls whose enabled state the rules set, in the order of EnablingCase::States.
inline constexpr std::array<ControlId, 5> kRuledControls = {
    ControlId::EditFileChar, ControlId::LabelFileChar, ControlId::CheckBoxFilesLower,
    ControlId::CheckBoxFilesOnly, ControlId::CheckBoxDirsUpper};
/// The controls whose check marks EnablingCase::Marks gives, in its order.
inline constexpr std::array<ControlId, 5> kMarkedControls = {
    ControlId::CheckBoxFileNames, ControlId::RadioButtonResultTree,
    ControlId::RadioButtonResultFlat, ControlId::CheckBoxFilesOnly, ControlId::CheckBoxDirsUpper};

/// The cases of the enabling rules.
const std::vector<EnablingCase>& EnablingCases();

/// "1" or "0" for each control, by `isOn`.
template <typename IsOn>
std::string Flags(const std::array<ControlId, 5>& controls, IsOn isOn) {
  std::string flags;
  for (ControlId id : controls) flags += isOn(id) ? '1' : '0';
  return flags;
}

}  // namespace kestrune::test
