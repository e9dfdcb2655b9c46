#include "ui/qt/file_dialog.h"

#include <algorithm>
#include <cmath>

#include <QDateTime>
#include <QEvent>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLocale>
#include <QScreen>
#include <QSplitter>
#include <QTreeView>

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

// The frame that the window manager draws around `window`, as far as it is known. At a
// scale that is not whole, each side measured in the window's pixels may fall short of the
// real one by a fraction of a pixel, so a pixel is added to each side there.
QMargins FrameOf(const QWidget* window) {
  if (window == nullptr || !window->isVisible()) return {};
  const QRect outer = window->frameGeometry();
  const QRect inner = window->geometry();
  const QMargins frame(inner.left() - outer.left(), inner.top() - outer.top(),
                       outer.right() - inner.right(), outer.bottom() - inner.bottom());
  const qreal scale = window->devicePixelRatioF();
  if (frame.isNull() || scale == std::floor(scale)) return frame;
  return frame + QMargins(1, 1, 1, 1);
}

// Sizes `dialog` to fit, with `frame` around it, in the free area of `screen`, and moves
// it there: centred on `centre`, kept inside the free area; a dialog wider than the area
// keeps its left and top edges there.
void PlaceInside(QWidget& dialog, const QScreen& screen, const QMargins& frame, QPoint centre) {
  const QRect free = screen.availableGeometry();
  dialog.resize(dialog.size().boundedTo(free.size().shrunkBy(frame)));
  QRect place(QPoint(), dialog.size().grownBy(frame));
  place.moveCenter(centre);
  place.moveLeft(std::max(free.left(), std::min(place.left(), free.right() + 1 - place.width())));
  place.moveTop(std::max(free.top(), std::min(place.top(), free.bottom() + 1 - place.height())));
  dialog.move(place.topLeft());  // a window's position is its frame's
}

// Places the dialog again once the window manager has framed it: its frame may be thicker
// than the frame of the window it was first placed by (a resizable dialog gets a grip
// along its bottom edge that a fixed-size window lacks).
class FramedPlacement final : public QObject {
 public:
  FramedPlacement(QPoint centre, QObject* parent) : QObject(parent), m_centre(centre) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    const QEvent::Type type = event->type();
    if (m_placed || (type != QEvent::Move && type != QEvent::Resize && type != QEvent::Show)) {
      return false;
    }
    auto* dialog = static_cast<QWidget*>(watched);
    const QMargins frame = FrameOf(dialog);
    if (frame.isNull() || dialog->screen() == nullptr) return false;
    m_placed = true;
    PlaceInside(*dialog, *dialog->screen(), frame, m_centre);
    return false;
  }

 private:
  QPoint m_centre;
  bool m_placed = false;
};

// Gives the list's columns after the name the width of what they show (header and
// entries), and the name the rest: the toolkit sizes them for English texts, which cuts
// the Russian types and dates short, or puts them beyond the list's right edge.
void FitColumns(QTreeView& list) {
  QHeaderView* header = list.header();
  header->setStretchLastSection(false);
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (const int column : {kSize, kType, kModified}) {
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  }
}

// Where the list is too narrow for every column's whole texts (a small screen at a high
// DPI), the list takes the place of the places beside it; the user can still drag them
// back out.
class RoomForColumns final : public QObject {
 public:
  RoomForColumns(QTreeView& list, QSplitter& beside, QObject* parent)
      : QObject(parent), m_list(list), m_beside(beside) {}

  void Check() {
    const QList<int> sizes = m_beside.sizes();
    if (m_given || sizes.size() != 2 || sizes[0] == 0 || !m_list.isVisible()) return;
    // The tree view hides its size hints; the item view's are the same, and public.
    const QAbstractItemView& view = m_list;
    int needed = 0;
    for (int column = 0; column < m_list.header()->count(); ++column) {
      needed += std::max(view.sizeHintForColumn(column), m_list.header()->sectionSizeHint(column));
    }
    if (needed <= m_list.viewport()->width()) return;
    m_given = true;
    m_beside.setCollapsible(0, true);
    m_beside.setSizes({0, sizes[0] + sizes[1]});
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show || event->type() == QEvent::Resize) Check();
    return QObject::eventFilter(watched, event);
  }

 private:
  QTreeView& m_list;
  QSplitter& m_beside;
  bool m_given = false;
};

void LayOutColumns(QFileDialog& dialog) {
  auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
  auto* splitter = dialog.findChild<QSplitter*>(QStringLiteral("splitter"));
  auto* files = dialog.findChild<QFileSystemModel*>();
  if (list == nullptr) return;
  FitColumns(*list);
  if (splitter == nullptr || files == nullptr) return;
  auto* room = new RoomForColumns(*list, *splitter, &dialog);
  list->installEventFilter(room);
  QObject::connect(files, &QFileSystemModel::directoryLoaded, room, &RoomForColumns::Check);
}

}  // namespace

void PrepareFileDialog(QFileDialog& dialog, QWidget* over) {
  dialog.setProxyModel(new RussianColumns(&dialog));
  LayOutColumns(dialog);
  // The toolkit sizes the dialog by its contents, which at a high DPI can exceed a small
  // screen and put the buttons out of reach; and its own placement over the window keeps
  // only the frame's left and top edges on the screen. Until the dialog is shown its frame
  // is taken to be the window's.
  const QWidget* window = over != nullptr ? over->window() : nullptr;
  QScreen* screen = window != nullptr ? window->screen() : QGuiApplication::primaryScreen();
  if (screen == nullptr) return;
  const QPoint centre = window != nullptr && window->isVisible()
                            ? window->frameGeometry().center()
                            : screen->availableGeometry().center();
  PlaceInside(dialog, *screen, FrameOf(window), centre);
  dialog.installEventFilter(new FramedPlacement(centre, &dialog));
}

}  // namespace kestrune
