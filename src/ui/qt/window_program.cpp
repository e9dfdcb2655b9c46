#include "ui/qt/window_program.h"

#include <QApplication>

#include "listing/start_values.h"
#include "ui/qt/application.h"
#include "ui/qt/form_main.h"

namespace kestrune {

int RunWindowProgram(int argc, char** argv, const std::function<void(TFormMain&)>& prepare) {
  QApplication application(argc, argv);
  SetUpApplication();
  TFormMain form(ProgramArguments(argc, argv));
  FormMain = &form;
  if (prepare) prepare(form);
  form.show();
  QApplication::exec();
  FormMain = nullptr;
  return 0;
}

}  // namespace kestrune
