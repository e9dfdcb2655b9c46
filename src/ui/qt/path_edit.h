// A path field: a line edit with a browse button inside its right end.
#pragma once

#include <QLineEdit>
#include <QString>

class QToolButton;

namespace kestrune {

/// A single-line field for a folder or a file, with a browse button that opens the folder
/// chooser or the file dialog; Alt+Down does what the button does. A path chosen in a
/// dialog replaces the field's text as it is (never quoted); Cancel leaves the text alone.
/// Either way the keyboard focus returns to the field.
class PathEdit : public QLineEdit {
  Q_OBJECT

 public:
  enum class Kind {
    Folder,  ///< chooses an existing folder
    File,    ///< chooses a file with the dialog titled DialogTitle
  };

  PathEdit(Kind kind, QWidget* parent = nullptr);

  Kind PathKind() const { return m_kind; }
  QToolButton* BrowseButton() const { return m_button; }

  /// The title and the one filter of the file dialog (File only).
  void SetFileDialog(const QString& title, const QString& filter);

  /// Opens the dialog of the field's kind, modal, and returns when it is closed.
  void Browse();

  /// The folder that the folder chooser opens at now: the field's folder when it exists;
  /// for an empty field the folder last chosen; else the root.
  QString FolderToShow() const;

  /// A chosen folder as the field shows it: no trailing "/", except for the root.
  static QString WithoutTrailingSeparator(const QString& folder);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void BrowseFolder();
  void BrowseFile();
  void PlaceButton();

  Kind m_kind;
  QToolButton* m_button;
  QString m_dialogTitle;
  QString m_dialogFilter;
  /// The folder last chosen, or the folder of the file last chosen.
  QString m_lastFolder;
};

}  // namespace kestrune
