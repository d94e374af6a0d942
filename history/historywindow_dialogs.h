#pragma once
// The History tool's dialogs for the workshop's record: "Edit Register" and "Record Service".
// Each reads and checks its fields, refuses what cannot be recorded with the reason beside its
// buttons, and hands what it read to its submit hook, which answers later (after the history
// thread has looked at it): a refusal keeps the dialog open, none closes it.
#include "history/workshop.h"

#include <QDialog>
#include <QList>
#include <functional>

class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vek {

// The answer to a submit: empty when recorded, else the refusal to show.
using SubmitAnswer = std::function<void(const QString& refusal)>;

class RegisterDialog : public QDialog {
    Q_OBJECT
public:
    // current: the entry as it stands, which the fields start from.
    RegisterDialog(const RegisterEntry& current, QWidget* parent);

    // What the fields changed against the entry: the fields given anew, and the JSON names of
    // the fields emptied. False with the reason when a field holds no value of its kind.
    bool readChange(RegisterEntry* change, QStringList* cleared, QString* refusal) const;
    void accept() override;

    std::function<void(const RegisterEntry& change, const QStringList& cleared,
                       SubmitAnswer answer)>
        submit;

    QLineEdit* setEdit = nullptr;
    QLineEdit* stationEdit = nullptr;
    QLineEdit* vehicleEdit = nullptr;
    QLineEdit* cylinderSerialEdit = nullptr;
    QComboBox* cylinderKindBox = nullptr;
    QLineEdit* cylinderMadeEdit = nullptr;
    QLineEdit* cylinderTestedEdit = nullptr;
    QLineEdit* freeAirEdit = nullptr;
    QLineEdit* notesEdit = nullptr;
    QLabel* refusalLabel = nullptr;
    QPushButton* okButton = nullptr;

private:
    void showRefusal(const QString& text);
    RegisterEntry current_;
};

// What the service dialog starts from.
struct ServiceDialogSetup {
    QString serial;
    QString title;  // "Serial # 1001 (BA-07)"
    QDate today;
    QString technician;
    QStringList checks;  // the check list, in its order
    int serviceIntervalDays = kDefaultServiceIntervalDays;
};

class ServiceDialog : public QDialog {
    Q_OBJECT
public:
    ServiceDialog(ServiceDialogSetup setup, QWidget* parent);

    // The record the fields make; false with the reason when it cannot be recorded (a date in
    // the future, no technician, a next due before the service).
    bool readRecord(ServiceRecord* record, QString* refusal) const;
    void accept() override;

    std::function<void(const ServiceRecord& record, SubmitAnswer answer)> submit;

    // One line of the check list.
    struct CheckRow {
        QString name;
        QComboBox* result = nullptr;  // "pass", "fail"
        QLineEdit* value = nullptr;   // measured value with its unit, optional
    };

    QDateEdit* dateEdit = nullptr;
    QLineEdit* technicianEdit = nullptr;
    QComboBox* kindBox = nullptr;
    QList<CheckRow> checkRows;
    QComboBox* resultBox = nullptr;
    QPlainTextEdit* remarksEdit = nullptr;
    QDateEdit* nextDueEdit = nullptr;
    QLabel* refusalLabel = nullptr;
    QPushButton* okButton = nullptr;

private:
    void showRefusal(const QString& text);
    // The overall result and the next due follow the checks and the date until they are set by
    // hand.
    void followChecks();
    void followDate();

    ServiceDialogSetup setup_;
    bool resultSetByHand_ = false;
    bool nextDueSetByHand_ = false;
    bool following_ = false;
};

}  // namespace vek
