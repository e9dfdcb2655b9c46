#include "ui/qt/file_dialog.h"

#include <algorithm>

#include <QDateTime>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>

namespace kestrune {
namespace {

// The file model's columns after the name.
enum Column { kSize = 1, kType = 2, kModified = 3 };

// "75 байт", "2 байта"; from a kilobyte on as the program's locale writes sizes.
QString SizeText(qint64 bytes) {
  if (bytes >= 1024) {
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeTraditionalFormat);
  }
  const bool twoToFour = bytes % 10 >= 2 && bytes % 10 <= 4 && bytes % 100 / 10 != 1;
  return QLocale().toString(bytes) + QString::fromUtf8(twoToFour ? " байта" : " байт");
}

// The kinds of entry that the toolkit names itself, outside its Russian catalogue; every
// other type comes from the system's description of file types, in the program's language.
QString TypeText(const QString& type) {
  static const struct {
    const char* English;
    const char* Russian;
  } kTypes[] = {
      {"Folder", "Папка"}, {"Drive", "Диск"}, {"Shortcut", "Ярлык"}, {"Unknown", "Неизвестный"}};
  for (const auto& known : kTypes) {
    if (type == QLatin1String(known.English)) return QString::fromUtf8(known.Russian);
  }
  return type;
}

// The file model as the views show it, with the columns that the toolkit writes by the
// system's locale (sizes, dates) and the folder's type written in Russian.
class RussianColumns final : public QIdentityProxyModel {
 public:
  using QIdentityProxyModel::QIdentityProxyModel;

  QVariant data(const QModelIndex& index, int role) const override {
    const QVariant shown = QIdentityProxyModel::data(index, role);
    auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
    if (role != Qt::DisplayRole || files == nullptr || shown.toString().isEmpty()) return shown;
    const QModelIndex source = mapToSource(index);
    switch (index.column()) {
      case kSize:
        return SizeText(files->size(source));
      case kType:
        return TypeText(shown.toString());
      case kModified:
        return QLocale().toString(files->lastModified(source), QLocale::ShortFormat);
      default:
        return shown;
    }
  }
};

// The frame that the window manager draws around `window`, as far as it is known.
QMargins FrameOf(const QWidget* window) {
  if (window == nullptr || !window->isVisible()) return {};
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
          outer.bottom() - inner.bottom()};
}

}  // namespace

void PrepareFileDialog(QFileDialog& dialog, QWidget* over) {
  dialog.setProxyModel(new RussianColumns(&dialog));
  // The toolkit sizes the dialog by its contents, which at a high DPI can exceed a small
  // screen and put the buttons out of reach; and its own placement over the window keeps
  // only the frame's left and top edges on the screen.
  const QWidget* window = over != nullptr ? over->window() : nullptr;
  QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QRect free = screen->availableGeometry();
  const QMargins frame = FrameOf(window);
  dialog.resize(dialog.size().boundedTo(free.size().shrunkBy(frame)));
  QRect place(QPoint(), dialog.size().grownBy(frame));
  place.moveCenter(window != nullptr && window->isVisible() ? window->frameGeometry().center()
                                                            : free.center());
  // Inside the free area; a dialog wider than it keeps its left and top edges there.
  place.moveLeft(std::max(free.left(), std::min(place.left(), free.right() + 1 - place.width())));
  place.moveTop(std::max(free.top(), std::min(place.top(), free.bottom() + 1 - place.height())));
  dialog.move(place.topLeft());  // a window's position is its frame's
}

}  // namespace kestrune
