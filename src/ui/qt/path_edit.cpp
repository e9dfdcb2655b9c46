#include "ui/qt/path_edit.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QKeyEvent>
#include <QPixmap>
#include <QStyle>
#include <QToolButton>

#include "ui/form_description.h"
#include "ui/qt/file_dialog.h"
#include "ui/qt/message_boxes.h"

namespace kestrune {
namespace {

bool IsFolder(const QString& path) {
  return !path.isEmpty() && QFileInfo(path).isDir();
}

}  // namespace

PathEdit::PathEdit(Kind kind, QWidget* parent)
    : QLineEdit(parent), m_kind(kind), m_button(new QToolButton(this)) {
  m_button->setIcon(QPixmap(kOpenFolderPicture));
  m_button->setIconSize(QSize(14, 12));
  m_button->setFocusPolicy(Qt::NoFocus);
  m_button->setCursor(Qt::ArrowCursor);
  m_button->setAutoRaise(false);
  m_button->setAccessibleName(
      QString::fromUtf8(kind == Kind::Folder ? kBrowseFolderName : kBrowseFileName));
  connect(m_button, &QToolButton::clicked, this, &PathEdit::Browse);
  setAcceptDrops(false);
  setTextMargins(0, 0, kBrowseButtonWidth, 0);
  PlaceButton();
}

void PathEdit::SetFileDialog(const QString& title, const QString& filter) {
  m_dialogTitle = title;
  m_dialogFilter = filter;
}

void PathEdit::Browse() {
  // A handler of the window like its others: an exception is shown and goes no further.
  RunGuarded(window(), [this] {
    if (m_kind == Kind::Folder) {
      BrowseFolder();
    } else {
      BrowseFile();
    }
  });
  setFocus(Qt::OtherFocusReason);
}

QString PathEdit::FolderToShow() const {
  const QString candidate = text().isEmpty() ? m_lastFolder : text();
  return IsFolder(candidate) ? candidate : QDir::rootPath();
}

QString PathEdit::WithoutTrailingSeparator(const QString& folder) {
  QString result = folder;
  while (result.size() > 1 && result.endsWith(QLatin1Char('/'))) result.chop(1);
  return result;
}

void PathEdit::BrowseFolder() {
  QFileDialog dialog(window());
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog);
  PrepareFileDialog(dialog, window());
  dialog.setDirectory(FolderToShow());
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty() || !IsFolder(chosen.first())) return;
  m_lastFolder = WithoutTrailingSeparator(chosen.first());
  setText(m_lastFolder);
}

void PathEdit::BrowseFile() {
  QFileDialog dialog(window(), m_dialogTitle);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  PrepareFileDialog(dialog, window());
  dialog.setNameFilter(m_dialogFilter);
  // The filter's label may say "*.*", but every file matches, names without a dot too.
  if (auto* model = dialog.findChild<QFileSystemModel*>()) model->setNameFilters({"*"});

  const QFileInfo named(text());
  if (!text().isEmpty() && named.absoluteDir().exists()) {
    dialog.setDirectory(named.absolutePath());
  } else if (!m_lastFolder.isEmpty()) {
    dialog.setDirectory(m_lastFolder);
  }
  if (!named.fileName().isEmpty()) dialog.selectFile(named.fileName());
  if (dialog.exec() != QDialog::Accepted) return;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return;
  m_lastFolder = QFileInfo(chosen.first()).absolutePath();
  setText(chosen.first());
}

void PathEdit::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Down && event->modifiers() == Qt::AltModifier) {
    Browse();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void PathEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  PlaceButton();
}

void PathEdit::PlaceButton() {
  const int frame = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
  m_button->setGeometry(width() - frame - kBrowseButtonWidth, frame, kBrowseButtonWidth,
                        height() - 2 * frame);
}

}  // namespace kestrune
