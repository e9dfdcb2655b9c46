#include "ui/qt/form_main.h"

#include <QAbstractButton>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QUrl>

#include "ui/qt/message_boxes.h"
#include "ui/qt/path_edit.h"

namespace kestrune {

TFormMain* FormMain = nullptr;

// The window's controls as its presenter uses them.
class TFormMain::ControlsView final : public FormView {
 public:
  explicit ControlsView(TFormMain& form) : m_form(form) {}

  std::string FieldText(ControlId field) const override {
    return QFile::encodeName(Edit(field)->text()).toStdString();
  }
  void SetFieldText(ControlId field, const std::string& text) override {
    Edit(field)->setText(QFile::decodeName(QByteArray::fromStdString(text)));
  }
  bool IsChecked(ControlId id) const override {
    return static_cast<QAbstractButton*>(m_form.Control(id))->isChecked();
  }
  void SetEnabled(ControlId id, bool enabled) override { m_form.Control(id)->setEnabled(enabled); }
  std::optional<ControlId> FocusedControl() const override {
    for (std::size_t i = 0; i < kControlCount; ++i) {
      if (m_form.focusWidget() == m_form.m_controls[i]) return ControlId(i);
    }
    return std::nullopt;
  }
  void SetFocus(std::optional<ControlId> id) override {
    (id ? m_form.Control(*id) : &m_form)->setFocus(Qt::OtherFocusReason);
  }
  void DispatchPendingEvents() override { QCoreApplication::processEvents(); }
  void ShowErrorBox(const std::string& text) override {
    kestrune::ShowErrorBox(&m_form, QString::fromStdString(text));
  }
  void ShowMessage(const std::string& text) override {
    ShowPlainMessage(&m_form, QString::fromStdString(text));
  }
  void ShowException(const std::string& text) override {
    kestrune::ShowException(&m_form, QString::fromStdString(text));
  }
  void OpenFile(const std::string& name) override {
    // The desktop wants an absolute file URL; a relative name means the current folder, as
    // it does for Start. An empty name stays empty and opens nothing.
    const QString text = QFile::decodeName(QByteArray::fromStdString(name));
    const QString path = text.isEmpty() ? text : QDir::current().absoluteFilePath(text);
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
  }
  void Close() override { m_form.close(); }

 private:
  QLineEdit* Edit(ControlId field) const { return static_cast<QLineEdit*>(m_form.Control(field)); }

  TFormMain& m_form;
};

TFormMain::TFormMain(const std::vector<std::string>& arguments, QWidget* parent)
    : QWidget(parent), m_view(std::make_unique<ControlsView>(*this)) {
  m_presenter = std::make_unique<FormPresenter>(*m_view);
  CreateControls();
  SetTabOrder();
  EditStartDir->setFocus();
  // The check marks are in place before the handlers are bound, so none runs now.
  BindHandlers();
  m_presenter->FormCreate(arguments);
}

TFormMain::~TFormMain() {
  if (FormMain == this) FormMain = nullptr;
}

void TFormMain::closeEvent(QCloseEvent* event) {
  if (!m_presenter->FormCloseQuery()) {
    event->ignore();
    return;
  }
  QWidget::closeEvent(event);
}

void TFormMain::BindHandlers() {
  const auto clicked = [this](ControlId id) { return [this, id] { m_presenter->Clicked(id); }; };
  // A check box's clicked comes after each change by mouse or Space, never from code.
  for (ControlId id : {ControlId::ButtonStart, ControlId::ButtonOpenResult, ControlId::ButtonAbort,
                       ControlId::CheckBoxFileNames, ControlId::CheckBoxFilesOnly}) {
    connect(static_cast<QAbstractButton*>(Control(id)), &QAbstractButton::clicked, this,
            clicked(id));
  }
  // A radio button's clicked also comes for the one already checked; toggled(true) comes
  // exactly when it becomes the checked one, after the other has lost its mark.
  for (ControlId id : {ControlId::RadioButtonResultTree, ControlId::RadioButtonResultFlat}) {
    connect(static_cast<QAbstractButton*>(Control(id)), &QAbstractButton::toggled, this,
            [this, id](bool checked) {
              if (checked) m_presenter->Clicked(id);
            });
  }
}

}  // namespace kestrune
