// kestrune: the listing through its window.
#include <optional>

#include <QApplication>

#include "listing/start_values.h"
#include "platform/process_setup.h"
#include "ui/qt/application.h"
#include "ui/qt/form_main.h"

int main(int argc, char** argv) {
  // A refused write (a reader of standard output that went away, a file-size limit) is
  // reported in the window, not a signal that ends the program.
  kestrune::PrepareProcess();
  std::optional<kestrune::StartWithoutRuntimeFolder> start(std::in_place);
  QApplication application(argc, argv);
  start.reset();
  kestrune::SetUpApplication();

  kestrune::TFormMain form(kestrune::ProgramArguments(argc, argv));
  kestrune::FormMain = &form;
  form.show();
  QApplication::exec();
  kestrune::FormMain = nullptr;
  return 0;
}
