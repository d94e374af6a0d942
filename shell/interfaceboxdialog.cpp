#include "shell/interfaceboxdialog.h"

#include "ui/controls.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace vek {

namespace {

const QLatin1String kSerialPrefix("Serial:");

// Whether two link choices name the same link: letter case aside, "sim" is the simulator.
bool SameChoice(const QString& a, const QString& b)
{
    const auto canonical = [](const QString& c) {
        return c.compare(QLatin1String("sim"), Qt::CaseInsensitive) == 0
                   ? QStringLiteral("simulator")
                   : c.toLower();
    };
    return canonical(a) == canonical(b);
}

}  // namespace

InterfaceBoxDialog::InterfaceBoxDialog(const QList<LinkOffer>& offers, const QString& current,
                                       QWidget* parent)
    : QDialog(parent), offers_(offers)
{
    setObjectName(QStringLiteral("InterfaceBoxDialog"));
    setWindowTitle(QStringLiteral("Interface Box"));
    // The port in use is listed even when the system does not report it as a serial port (a
    // pseudo-terminal, a port that went away): otherwise the list would hide what is in use.
    const bool listed = std::any_of(
        offers_.cbegin(), offers_.cend(),
        [&current](const LinkOffer& offer) { return SameChoice(offer.choice, current); });
    if (!listed && current.startsWith(kSerialPrefix, Qt::CaseInsensitive)
        && current.size() > kSerialPrefix.size())
        offers_.insert(qMin<qsizetype>(1, offers_.size()),
                       {current, QStringLiteral("Serial ") + current.mid(kSerialPrefix.size())});

    auto* layout = new QVBoxLayout(this);
    auto* listLabel = new QLabel(QStringLiteral("How the interface box is &reached:"), this);
    layout->addWidget(listLabel);
    linkList = new QListWidget(this);
    linkList->setObjectName(QStringLiteral("linkList"));
    listLabel->setBuddy(linkList);
    for (const LinkOffer& offer : offers_) {
        const bool inUse = SameChoice(offer.choice, current);
        linkList->addItem(inUse ? offer.label + QStringLiteral(" (in use)") : offer.label);
        if (inUse)
            linkList->setCurrentRow(linkList->count() - 1);
    }
    layout->addWidget(linkList);

    auto* portRow = new QHBoxLayout;
    auto* portLabel = new QLabel(QStringLiteral("Other serial &port:"), this);
    portEdit = new QLineEdit(this);
    portEdit->setObjectName(QStringLiteral("portEdit"));
    portEdit->setPlaceholderText(QStringLiteral("/dev/ttyUSB0"));
    portEdit->setClearButtonEnabled(true);
    portLabel->setBuddy(portEdit);
    portRow->addWidget(portLabel);
    portRow->addWidget(portEdit, 1);
    layout->addLayout(portRow);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    okButton = new Button(QStringLiteral("OK"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    cancelButton = new Button(QStringLiteral("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    buttons->addWidget(okButton);
    buttons->addWidget(cancelButton);
    layout->addLayout(buttons);
    connect(okButton, &Button::clicked, this, &QDialog::accept);
    connect(cancelButton, &Button::clicked, this, &QDialog::reject);
    connect(linkList, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    // A typed port and a picked row exclude each other: the one touched last counts.
    // Selection, not the current row: the list makes its first row current on focus without
    // anyone choosing it.
    connect(linkList, &QListWidget::itemSelectionChanged, this, [this] {
        if (!linkList->selectedItems().isEmpty())
            portEdit->clear();
        updateOk();
    });
    connect(portEdit, &QLineEdit::textChanged, this, [this](const QString& text) {
        if (!text.trimmed().isEmpty())
            linkList->clearSelection();
        updateOk();
    });
    updateOk();
    resize(460, 320);
}

void InterfaceBoxDialog::keyPressEvent(QKeyEvent* event)
{
    // The in-house buttons are no push buttons: Enter in the port field or the list presses OK
    // here (Enter on a focused button presses that button).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        auto* focused = qobject_cast<Button*>(focusWidget());
        Button* pressed = focused ? focused : okButton;
        if (pressed->isEnabled())
            pressed->click();
        return;
    }
    QDialog::keyPressEvent(event);
}

void InterfaceBoxDialog::updateOk()
{
    okButton->setEnabled(!choice().isEmpty());
}

void InterfaceBoxDialog::accept()
{
    // A double-click on nothing or Enter with nothing chosen picks nothing.
    if (!choice().isEmpty())
        QDialog::accept();
}

QString InterfaceBoxDialog::choice() const
{
    const QString typed = portEdit ? portEdit->text().trimmed() : QString();
    if (!typed.isEmpty())
        return kSerialPrefix + typed;
    const QList<QListWidgetItem*> picked = linkList->selectedItems();
    const int row = picked.isEmpty() ? -1 : linkList->row(picked.first());
    return row >= 0 && row < offers_.size() ? offers_.at(row).choice : QString();
}

}  // namespace vek
