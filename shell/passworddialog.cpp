#include "shell/passworddialog.h"

#include "core/access.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"

namespace vek {

PasswordDialog::PasswordDialog(const VekSettings& settings, QWidget* parent, Messages messages)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings),
      messages_(std::move(messages))
{
    setObjectName(QStringLiteral("passwordDialog"));
    setWindowTitle(QStringLiteral("Password"));
    setModal(true);

    passwordEdit = new LabelledEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setMessages(messages_);
    passwordEdit->setLabelCaption(QStringLiteral("Password"));
    passwordEdit->captionLabel()->setLabelWidth(120);
    passwordEdit->setLabelPosition(LabelPosition::Left);
    passwordEdit->setPasswordChar(QLatin1Char('#'));
    passwordEdit->setGeometry(132, 10, 259, LabelledEdit::kDesignHeight);
    passwordEdit->placeLabel();
    connect(passwordEdit, &LabelledEdit::keyPressed, this,
            [this](LabelledEdit*, int key, Qt::KeyboardModifiers) { passwordKeyDown(key); });

    okButton = new Button(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setGeometry(12, 42, 127, 25);
    connect(okButton, &Button::clicked, this, &PasswordDialog::okClicked);
    cancelButton = new Button(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setGeometry(264, 42, 127, 25);
    connect(cancelButton, &Button::clicked, this, &PasswordDialog::cancelClicked);

    // Designed outer size; FitToScreen turns it into the client area.
    resize(409, 103);
    FitToScreen(this);
    setFixedSize(size());
    passwordEdit->setFocus();
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void PasswordDialog::passwordKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        okClicked();
    else if (key == Qt::Key_Escape)
        cancelClicked();
}

void PasswordDialog::okClicked()
{
    level_ = 0;
    const PasswordCheck check = CheckPasswordEntry(passwordEdit->text(), settings_);
    if (!check.accepted) {
        messages_.show(QString::fromLatin1(kInvalidPasswordMessage), DialogKind::Information,
                       DialogButton::OK);
        return;
    }
    level_ = check.level;
    accept();
}

void PasswordDialog::cancelClicked()
{
    reject();
}

void PasswordDialog::reject()
{
    // Cancel, Escape and the close box all leave the level at 0.
    level_ = 0;
    QDialog::reject();
}

int ChooseAccessLevel(const VekSettings& settings, QWidget* parent, const Messages& messages)
{
    PasswordDialog form(settings, parent, messages);
    form.setLevel(0);
    const int outcome = form.exec();
    return outcome == QDialog::Accepted ? form.level() : 0;
}

}  // namespace vek
