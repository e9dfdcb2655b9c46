// kestrune: the listing through its window.
#include "listing/program_exit.h"
#include "platform/process_setup.h"
#include "ui/qt/window_program.h"

int main(int argc, char** argv) {
  // A refused write (a reader of standard output that went away, a file-size limit) is
  // reported in the window, not a signal that ends the program.
  kestrune::PrepareProcess();
  kestrune::ExitProgram(kestrune::RunWindowProgram(argc, argv));
}
