#pragma once
// "Interface Box…": the links that are there to pick, the current one marked.
#include "connect/linkchoices.h"

#include <QDialog>

class QListWidget;

namespace vek {

class Button;

class InterfaceBoxDialog : public QDialog {
    Q_OBJECT
public:
    InterfaceBoxDialog(const QList<LinkOffer>& offers, const QString& current,
                       QWidget* parent = nullptr);
    // The picked link's choice text; empty when none is selected.
    QString choice() const;

    QListWidget* linkList = nullptr;
    Button* okButton = nullptr;
    Button* cancelButton = nullptr;

private:
    QList<LinkOffer> offers_;
};

}  // namespace vek
