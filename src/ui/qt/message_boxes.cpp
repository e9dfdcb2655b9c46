#include "ui/qt/message_boxes.h"

#include <exception>
#include <new>

#include <QGuiApplication>
#include <QMessageBox>

#include "ui/form_description.h"

namespace kestrune {
namespace {

void ShowModalBox(QMessageBox::Icon icon, const QString& caption, QWidget* parent,
                  const QString& text) {
  QMessageBox box(icon, caption, text, QMessageBox::Ok, parent);
  // Names in a text are shown as they are, never taken for markup.
  box.setTextFormat(Qt::PlainText);
  // Every window of the program waits for the box.
  box.setWindowModality(Qt::ApplicationModal);
  box.setEscapeButton(QMessageBox::Ok);
  box.exec();
}

}  // namespace

void ShowErrorBox(QWidget* parent, const QString& text) {
  ShowModalBox(QMessageBox::Critical, QString::fromUtf8(kErrorBoxCaption), parent, text);
}

void ShowPlainMessage(QWidget* parent, const QString& text) {
  ShowModalBox(QMessageBox::NoIcon, QGuiApplication::applicationDisplayName(), parent, text);
}

void ShowException(QWidget* parent, const QString& text) {
  ShowModalBox(QMessageBox::Critical, QGuiApplication::applicationDisplayName(), parent, text);
}

void RunGuarded(QWidget* window, const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::bad_alloc&) {
    ShowException(window, QStringLiteral("Не хватает памяти"));
  } catch (const std::exception& error) {
    ShowException(window, QString::fromUtf8(error.what()));
  } catch (...) {
    ShowException(window, QStringLiteral("Неизвестная ошибка"));
  }
}

}  // namespace kestrune
