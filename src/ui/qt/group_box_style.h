// The look of the window's group boxes: the title sits on the frame line.
#pragma once

#include <QProxyStyle>

class QGroupBox;

namespace kestrune {

/// The application's style, except for group boxes: the title is drawn on the frame line,
/// which passes behind it, and the contents begin right below the title, so controls
/// placed just under the title lie wholly inside the frame. A checkable or flat group box
/// keeps the style's own look.
class GroupBoxStyle : public QProxyStyle {
 public:
  /// Wraps a new instance of the style that the application uses.
  GroupBoxStyle();

  /// The title, frame and contents of a titled, framed group box without a check box as
  /// described above; everything else as the application's style has it.
  QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                       SubControl subControl, const QWidget* widget) const override;
  /// Draws such a group box: the etched frame, broken by the title, and the title.
  void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                          QPainter* painter, const QWidget* widget) const override;
};

/// Gives `box` the look of GroupBoxStyle, with a style object that lives as long as the box.
void DrawTitleOnFrameLine(QGroupBox* box);

}  // namespace kestrune
