// kestrune: the listing through its window.
#include <csignal>

#include <QApplication>

#include "listing/start_values.h"
#include "ui/application.h"
#include "ui/form_main.h"

int main(int argc, char** argv) {
  // A listing written to a standard output whose reader has gone is a refused write, which
  // the window reports, not a signal that ends the program.
  std::signal(SIGPIPE, SIG_IGN);
  QApplication application(argc, argv);
  kestrune::SetUpApplication();

  kestrune::TFormMain form(kestrune::ProgramArguments(argc, argv));
  kestrune::FormMain = &form;
  form.show();
  QApplication::exec();
  kestrune::FormMain = nullptr;
  return 0;
}
