// kestrune: the listing through its window.
#include <QApplication>

#include "listing/start_values.h"
#include "ui/application.h"
#include "ui/form_main.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  kestrune::SetUpApplication();

  kestrune::TFormMain form(kestrune::ProgramArguments(argc, argv));
  kestrune::FormMain = &form;
  form.show();
  QApplication::exec();
  kestrune::FormMain = nullptr;
  return 0;
}
