#include "ui/qt/group_box_style.h"

#include <algorithm>

#include <qdrawutil.h>
#include <QApplication>
#include <QGroupBox>
#include <QPainter>
#include <QStyleFactory>
#include <QStyleOptionGroupBox>

namespace kestrune {
namespace {

// Where the title starts, from the box's left edge.
constexpr int kTitleIndent = 8;
// The etched frame line: a shadow line with a highlight line beside it.
constexpr int kFrameWidth = 2;

// The boxes drawn here: titled, with a frame, without a check box.
const QStyleOptionGroupBox* PlainTitledBox(QStyle::ComplexControl control,
                                           const QStyleOptionComplex* option) {
  if (control != QStyle::CC_GroupBox) return nullptr;
  const auto* box = qstyleoption_cast<const QStyleOptionGroupBox*>(option);
  if (box == nullptr || box->text.isEmpty()) return nullptr;
  if ((box->features & QStyleOptionFrame::Flat) ||
      (box->subControls & QStyle::SC_GroupBoxCheckBox)) {
    return nullptr;
  }
  return box;
}

QStyle* NewApplicationStyle() {
  // A proxy takes ownership of its base, so it needs an instance of its own.
  return QStyleFactory::create(QApplication::style()->name());
}

}  // namespace

GroupBoxStyle::GroupBoxStyle() : QProxyStyle(NewApplicationStyle()) {}

QRect GroupBoxStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                    SubControl subControl, const QWidget* widget) const {
  const QStyleOptionGroupBox* box = PlainTitledBox(control, option);
  if (box == nullptr) return QProxyStyle::subControlRect(control, option, subControl, widget);
  const QRect& whole = box->rect;
  const int titleHeight = box->fontMetrics.height();
  // The frame line runs through the middle of the title.
  const QRect frame = whole.adjusted(0, titleHeight / 2 - 1, 0, 0);
  switch (subControl) {
    case SC_GroupBoxFrame:
      return frame;
    case SC_GroupBoxLabel: {
      const QRect title(whole.left() + kTitleIndent, whole.top(),
                        box->fontMetrics.horizontalAdvance(box->text), titleHeight);
      return visualRect(box->direction, whole, title.intersected(whole));
    }
    case SC_GroupBoxContents:
      return QRect(QPoint(frame.left() + kFrameWidth, whole.top() + titleHeight),
                   frame.bottomRight() - QPoint(kFrameWidth, kFrameWidth));
    default:
      return QProxyStyle::subControlRect(control, option, subControl, widget);
  }
}

void GroupBoxStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                       QPainter* painter, const QWidget* widget) const {
  const QStyleOptionGroupBox* box = PlainTitledBox(control, option);
  if (box == nullptr) return QProxyStyle::drawComplexControl(control, option, painter, widget);
  const QRect title = subControlRect(control, option, SC_GroupBoxLabel, widget);
  if (box->subControls & SC_GroupBoxFrame) {
    const QRect frame = subControlRect(control, option, SC_GroupBoxFrame, widget);
    painter->save();
    // The line stops on either side of the title; the title's own blanks keep it clear.
    painter->setClipRegion(QRegion(box->rect) - title);
    qDrawShadeRect(painter, frame, box->palette, /*sunken=*/true, /*lineWidth=*/1,
                   /*midLineWidth=*/0);
    painter->restore();
  }
  if (box->subControls & SC_GroupBoxLabel) {
    const bool ownColour = box->textColor.isValid();
    if (ownColour) painter->setPen(box->textColor);
    proxy()->drawItemText(painter, title, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic,
                          box->palette, box->state & State_Enabled, box->text,
                          ownColour ? QPalette::NoRole : QPalette::WindowText);
  }
}

void DrawTitleOnFrameLine(QGroupBox* box) {
  auto* style = new GroupBoxStyle;
  style->setParent(box);
  box->setStyle(style);
}

}  // namespace kestrune
