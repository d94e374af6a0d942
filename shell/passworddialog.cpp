#include "shell/passworddialog.h"

#include "core/access.h"
#include "ui/labellededit.h"
#include "ui/controls.h"
#include "ui/fitform.h"
#include "ui/msgdialog.h"

namespace vek {

PasswordDialog::PasswordDialog(const VekSettings& settings, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                          | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      settings_(settings)
{
    setObjectName(QStringLiteral("PWDForm"));
    setWindowTitle(QStringLiteral("Password"));
    setModal(true);

    PWD = new LabelledEdit(this);
    PWD->setObjectName(QStringLiteral("PWD"));
    PWD->setCLabelCaption(QStringLiteral("Password"));
    PWD->cLabel()->setLabelWidth(120);
    PWD->setCLabelPosition(clpLeft);
    PWD->setPasswordChar(QLatin1Char('#'));
    PWD->setGeometry(132, 10, 259, LabelledEdit::kDesignHeight);
    PWD->placeLabel();
    connect(PWD, &LabelledEdit::OnKeyDown, this,
            [this](LabelledEdit*, int key, Qt::KeyboardModifiers) { PWDKeyDown(key); });

    CButton1 = new Button(QStringLiteral("OK"), this);
    CButton1->setObjectName(QStringLiteral("CButton1"));
    CButton1->setGeometry(12, 42, 127, 25);
    connect(CButton1, &Button::clicked, this, &PasswordDialog::CButton1Click);
    CButton2 = new Button(QStringLiteral("Cancel"), this);
    CButton2->setObjectName(QStringLiteral("CButton2"));
    CButton2->setGeometry(264, 42, 127, 25);
    connect(CButton2, &Button::clicked, this, &PasswordDialog::CButton2Click);

    // Designed outer size; FitFormToScreen turns it into the client area.
    resize(409, 103);
    FormCreate();
    setFixedSize(size());
    PWD->setFocus();
}

PasswordDialog::~PasswordDialog() = default;

void PasswordDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CenterOnScreen(this);
}

void PasswordDialog::FormCreate()
{
    FitFormToScreen(this);
}

void PasswordDialog::PWDKeyDown(int key)
{
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        CButton1Click();
    else if (key == Qt::Key_Escape)
        CButton2Click();
}

void PasswordDialog::CButton1Click()
{
    level_ = 0;
    const PasswordCheck check = CheckPasswordEntry(PWD->text(), settings_);
    if (!check.accepted) {
        ShowMessageDialog(QString::fromLatin1(kInvalidPasswordMessage), mkInformation, mbOK);
        return;
    }
    level_ = check.level;
    accept();
}

void PasswordDialog::CButton2Click()
{
    reject();
}

void PasswordDialog::reject()
{
    // Cancel, Escape and the close box all leave the level at 0.
    level_ = 0;
    QDialog::reject();
}

int ChooseAccessLevel(const VekSettings& settings, QWidget* parent)
{
    PasswordDialog form(settings, parent);
    form.SetLevel(0);
    const int outcome = form.exec();
    return outcome == QDialog::Accepted ? form.Level() : 0;
}

}  // namespace vek
