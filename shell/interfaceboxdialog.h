#pragma once
// "Interface Box…": the links that are there to pick, the current one marked "(in use)" (listed
// even when the system does not report it), and a field for a port typed by hand.
#include "connect/linkchoices.h"

#include <QDialog>

class QLineEdit;
class QListWidget;

namespace vek {

class Button;

class InterfaceBoxDialog : public QDialog {
    Q_OBJECT
public:
    InterfaceBoxDialog(const QList<LinkOffer>& offers, const QString& current,
                       QWidget* parent = nullptr);
    // The picked link's choice text, or "Serial:" and the typed port; empty when none is chosen
    // (OK is disabled then).
    QString choice() const;
    void accept() override;

    QListWidget* linkList = nullptr;
    QLineEdit* portEdit = nullptr;
    Button* okButton = nullptr;
    Button* cancelButton = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void updateOk();
    QList<LinkOffer> offers_;
};

}  // namespace vek
