#include "shell/interfaceboxdialog.h"

#include "ui/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace vek {

InterfaceBoxDialog::InterfaceBoxDialog(const QList<LinkOffer>& offers, const QString& current,
                                       QWidget* parent)
    : QDialog(parent), offers_(offers)
{
    setObjectName(QStringLiteral("InterfaceBoxDialog"));
    setWindowTitle(QStringLiteral("Interface Box"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("How the interface box is reached:"), this));
    linkList = new QListWidget(this);
    linkList->setObjectName(QStringLiteral("linkList"));
    for (const LinkOffer& offer : offers_) {
        linkList->addItem(offer.label);
        if (offer.choice.compare(current, Qt::CaseInsensitive) == 0)
            linkList->setCurrentRow(linkList->count() - 1);
    }
    layout->addWidget(linkList);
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
    resize(460, 300);
}

QString InterfaceBoxDialog::choice() const
{
    const int row = linkList->currentRow();
    return row >= 0 && row < offers_.size() ? offers_.at(row).choice : QString();
}

}  // namespace vek
