#include "ui/qt/application.h"

#include <QApplication>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

// The icon lives in this library's resources, which a static library must load itself.
static void LoadResources() {
  Q_INIT_RESOURCE(kestrune);
}

namespace kestrune {

void SetUpApplication() {
  LoadResources();
  // The title is set as the application name, which then is also the display name: a
  // display name of its own would be appended by the toolkit to every message box's caption.
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("kestrune"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrune-32.png")));

  // The program speaks Russian whatever the locale, and so do the toolkit's own texts
  // (file dialogs, the edit fields' context menu) and its dates and numbers. Without the
  // toolkit's Russian catalogue installed those texts stay in English.
  const QLocale russian(QLocale::Russian, QLocale::Russia);
  QLocale::setDefault(russian);
  static QTranslator toolkitTexts;
  if (toolkitTexts.load(russian, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    QApplication::installTranslator(&toolkitTexts);
  }
}

}  // namespace kestrune
