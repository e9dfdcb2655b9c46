#include "ui/qt/application.h"

#include <QApplication>
#include <QDesktopServices>
#include <QFileInfo>
#include <QIcon>
#include <QLibraryInfo>
#include <QLocale>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTranslator>
#include <QUrl>

// The icon lives in this library's resources, which a static library must load itself.
static void LoadResources() {
  Q_INIT_RESOURCE(kestrune);
}

namespace kestrune {
namespace {

#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
// The message handler that StartWithoutRuntimeFolder replaced.
QtMessageHandler g_startHandler = nullptr;

// Passes on every message but the toolkit's words about its runtime folder.
void WithoutRuntimeFolderWarnings(QtMsgType type, const QMessageLogContext& context,
                                  const QString& message) {
  const bool aboutRuntimeFolder = message.startsWith(QLatin1String("QStandardPaths: "));
  if (aboutRuntimeFolder && type != QtDebugMsg && type != QtInfoMsg) return;
  if (g_startHandler != nullptr) g_startHandler(type, context, message);
}
#endif

// Hands local files to the desktop's xdg-open, as the toolkit itself does outside a
// sandbox, without the toolkit's look for a Flatpak marker in the runtime folder (with
// XDG_RUNTIME_DIR unset that look warns on standard error and makes /tmp/runtime-USER;
// a Flatpak always sets XDG_RUNTIME_DIR).
class LocalFileOpener final : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE bool Open(const QUrl& url) {
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // Without xdg-open the toolkit's own choice of a program (called from a handler,
    // openUrl goes past the handlers).
    if (opener.isEmpty()) return QDesktopServices::openUrl(url);
    return QProcess::startDetached(opener, {QString::fromLatin1(url.toEncoded())});
  }
};

}  // namespace

void SetUpApplication() {
  LoadResources();
  // The title is set as the application name, which then is also the display name: a
  // display name of its own would be appended by the toolkit to every message box's caption.
  QApplication::setApplicationName(QString::fromUtf8(kApplicationTitle));
  QApplication::setDesktopFileName(QStringLiteral("kestrune"));
  QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/kestrune-32.png")));

  // The toolkit's file dialogs save their history, last folder, view and column widths in
  // the user's settings (QtProject.conf) when they close, and read them back when they
  // open. The program keeps no settings: the user's settings of either format lead to
  // /dev/null, which is no folder, so nothing is read from there and nothing can be made
  // there. The system-wide settings are still read.
  for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
    QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
  }

  if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
    static LocalFileOpener opener;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opener, "Open");
  }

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

StartWithoutSessionBus::StartWithoutSessionBus() {
  if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) return;
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime + QStringLiteral("/bus")).exists()) return;
  // The D-Bus library's address of no bus.
  m_active = true;
  qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
}

StartWithoutSessionBus::~StartWithoutSessionBus() {
  if (m_active) qunsetenv("DBUS_SESSION_BUS_ADDRESS");
}

StartWithoutRuntimeFolder::StartWithoutRuntimeFolder() {
#if QT_VERSION < QT_VERSION_CHECK(6, 5, 0)
  // The toolkit's stand-in for an unset XDG_RUNTIME_DIR is a folder in the temporary
  // folder; with /dev/null, which is no folder, as the temporary folder it can make none,
  // finds no marker and goes on without one. Its warnings about it are dropped.
  if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) return;
  m_active = true;
  m_hadTempFolder = qEnvironmentVariableIsSet("TMPDIR");
  m_tempFolder = qgetenv("TMPDIR");
  qputenv("TMPDIR", "/dev/null");
  m_previousHandler = qInstallMessageHandler(WithoutRuntimeFolderWarnings);
  g_startHandler = m_previousHandler;
#endif
}

StartWithoutRuntimeFolder::~StartWithoutRuntimeFolder() {
  if (!m_active) return;
  qInstallMessageHandler(m_previousHandler);
  g_startHandler = nullptr;
  if (m_hadTempFolder) {
    qputenv("TMPDIR", m_tempFolder);
  } else {
    qunsetenv("TMPDIR");
  }
}

}  // namespace kestrune

#include "application.moc"
