#include "ui/qt/window_program.h"

#include <optional>

#include <QApplication>
#include <QTimer>

#include "listing/start_values.h"
#include "ui/qt/application.h"
#include "ui/qt/form_main.h"

namespace kestrune {

int RunWindowProgram(int argc, char** argv, const std::function<void(TFormMain&)>& prepare) {
  std::optional<StartWithoutSessionBus> withoutBus(std::in_place);
  std::optional<StartWithoutRuntimeFolder> start(std::in_place);
  QApplication application(argc, argv);
  start.reset();
  SetUpApplication();
  TFormMain form(ProgramArguments(argc, argv));
  FormMain = &form;
  if (prepare) prepare(form);
  form.show();
  // The toolkit has asked for the session bus by then: the window's controls, made and
  // shown, told the accessibility bridge of themselves.
  QTimer::singleShot(0, [&withoutBus] { withoutBus.reset(); });
  QApplication::exec();
  FormMain = nullptr;
  return 0;
}

}  // namespace kestrune
