// The toolkit's file dialogs as the program opens them.
#pragma once

class QFileDialog;
class QWidget;

namespace kestrune {

/// Readies a file dialog that uses the toolkit's own widgets (not the desktop's) to open
/// over `over`: what the toolkit's Russian catalogue leaves in English or in the user's
/// locale (the type of a folder, sizes, dates) is shown in Russian whatever the locale,
/// and the dialog is no larger than the free area of its screen. Call before the dialog's
/// folder is set.
void PrepareFileDialog(QFileDialog& dialog, QWidget* over);

}  // namespace kestrune
