// kestrune: the listing through its window.
#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "listing/start_values.h"
#include "ui/form_main.h"

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  // The program's title. Set as the application name, which is also its display name:
  // a display name set of its own would be appended to the caption of every message box.
  QApplication::setApplicationName(QStringLiteral("Kestrune 1.2"));
  QApplication::setDesktopFileName(QStringLiteral("kestrune"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrune-32.png")));

  // The toolkit's own dialogs speak the user's language where its translations are installed.
  QTranslator toolkitTexts;
  if (toolkitTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&toolkitTexts);
  }

  kestrune::TFormMain form(kestrune::ProgramArguments(argc, argv));
  kestrune::FormMain = &form;
  form.show();
  QApplication::exec();
  kestrune::FormMain = nullptr;
  return 0;
}
