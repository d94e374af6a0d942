/*
 * Builds two forms, one for changing an instrument's register entry and one for recording a
 * service, and turns what was typed into a value for the caller's submit callback. OK runs the
 * dialog's accept(), which reads the widgets back, shows what it refuses in the form itself, and
 * otherwise passes the value on through SubmitThenClose. That helper keeps the dialog open until
 * the answer comes and closes it only when the answer holds no refusal. The register form reports
 * just the differences from the entry it was opened with, while the service form reports a whole
 * record. In the service form the overall result follows the checks and the next due date follows
 * date and result, each until the technician changes it by hand.
 */
#include "history/historywindow_dialogs.h"

#include "core/numbertext.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace vek {

namespace {

const QString kRefusalStyle = QStringLiteral("color: rgb(170, 0, 0);");

QLineEdit* NewEdit(QWidget* parent, const QString& name, const QString& text,
                   const QString& placeholder = QString())
{
    auto* edit = new QLineEdit(text, parent);
    edit->setObjectName(name);
    edit->setPlaceholderText(placeholder);
    return edit;
}

// "&OK" and "&Cancel": Enter takes OK, Escape cancels.
QDialogButtonBox* NewButtons(QDialog* dialog, QPushButton** ok)
{
    auto* buttons = new QDialogButtonBox(dialog);
    *ok = buttons->addButton(QStringLiteral("&OK"), QDialogButtonBox::AcceptRole);
    (*ok)->setObjectName(QStringLiteral("okButton"));
    (*ok)->setDefault(true);
    buttons->addButton(QStringLiteral("&Cancel"), QDialogButtonBox::RejectRole)
        ->setObjectName(QStringLiteral("cancelButton"));
    // QDialog::accept is virtual, so this connection runs the override in RegisterDialog or
    // ServiceDialog. The input is therefore read and checked before anything closes.
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

// The label starts hidden and takes no room in the layout until there is a refusal or a progress
// text to show.
QLabel* NewRefusalLabel(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("refusalLabel"));
    label->setWordWrap(true);
    label->setStyleSheet(kRefusalStyle);
    label->hide();
    return label;
}

// Hands the dialog's reading to submit and closes it on an empty answer; a refusal is shown and
// the dialog stays. OK waits for the answer.
template <typename Dialog>
void SubmitThenClose(Dialog* dialog, const std::function<void(SubmitAnswer)>& submit,
                     const std::function<void()> close)
{
    // Without a submit callback there is no answer to wait for, so the dialog closes as accepted
    // at once.
    if (!submit) {
        close();
        return;
    }
    // A second click or Enter while the answer is outstanding would submit the same input twice.
    dialog->okButton->setEnabled(false);
    // The progress text shares the refusal label, so the red is taken off first and put back when
    // the answer arrives.
    dialog->refusalLabel->setStyleSheet(QString());
    dialog->refusalLabel->setText(QStringLiteral("Recording\u2026"));
    dialog->refusalLabel->show();
    // The answer may come after the dialog has been destroyed. The QPointer is null by then and
    // the callback returns without touching the widgets. The callback changes widgets, so it has
    // to be called on the GUI thread.
    QPointer<Dialog> guard(dialog);
    submit([guard, close](const QString& refusal) {
        if (!guard)
            return;
        // OK is enabled again before the outcome is looked at, so after a refusal the user can
        // correct the input and submit once more.
        guard->okButton->setEnabled(true);
        guard->refusalLabel->setStyleSheet(kRefusalStyle);
        if (refusal.isEmpty()) {
            guard->refusalLabel->hide();
            close();
        } else {
            guard->refusalLabel->setText(refusal);
        }
    });
}

}  // namespace

// ---- Edit Register

RegisterDialog::RegisterDialog(const RegisterEntry& current, QWidget* parent)
    : QDialog(parent), current_(current)
{
    setObjectName(QStringLiteral("registerDialog"));
    setWindowTitle(QStringLiteral("Edit Register - Serial # %1").arg(current.serial));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    setEdit = NewEdit(this, QStringLiteral("setEdit"), current.set.value_or(QString()),
                      QStringLiteral("e.g. BA-07"));
    stationEdit = NewEdit(this, QStringLiteral("stationEdit"), current.station.value_or(QString()));
    vehicleEdit = NewEdit(this, QStringLiteral("vehicleEdit"), current.vehicle.value_or(QString()));
    cylinderSerialEdit = NewEdit(this, QStringLiteral("cylinderSerialEdit"),
                                 current.cylinderSerial.value_or(QString()));
    // The first entry, "-", stands for no kind and stays current when the entry has none. The
    // other items carry their text as a QString, the same form findData is given below and
    // readChange turns back into a kind.
    cylinderKindBox = new QComboBox(this);
    cylinderKindBox->setObjectName(QStringLiteral("cylinderKindBox"));
    cylinderKindBox->addItem(QStringLiteral("-"), QString());
    for (CylinderKind k : {CylinderKind::Steel, CylinderKind::Aluminium, CylinderKind::HoopWrapped,
                           CylinderKind::Composite})
        cylinderKindBox->addItem(CylinderKindText(k), QString(CylinderKindText(k)));
    if (current.cylinderKind)
        cylinderKindBox->setCurrentIndex(
            cylinderKindBox->findData(QString(CylinderKindText(*current.cylinderKind))));
    // readChange compares the edit's text with this same text form, so a month that was not
    // touched counts as unchanged. An absent month gives an empty field.
    const auto monthText = [](const std::optional<YearMonth>& m) {
        return m ? m->text() : QString();
    };
    cylinderMadeEdit = NewEdit(this, QStringLiteral("cylinderMadeEdit"),
                               monthText(current.cylinderMade), QStringLiteral("yyyy-mm"));
    cylinderTestedEdit = NewEdit(this, QStringLiteral("cylinderTestedEdit"),
                                 monthText(current.cylinderTested), QStringLiteral("yyyy-mm"));
    freeAirEdit =
        NewEdit(this, QStringLiteral("freeAirEdit"),
                current.freeAirLitres ? QString::number(*current.freeAirLitres) : QString(),
                QStringLiteral("litres"));
    notesEdit = NewEdit(this, QStringLiteral("notesEdit"), current.notes.value_or(QString()));
    form->addRow(QStringLiteral("&Set number:"), setEdit);
    form->addRow(QStringLiteral("S&tation:"), stationEdit);
    form->addRow(QStringLiteral("&Vehicle:"), vehicleEdit);
    form->addRow(QStringLiteral("Cylinder se&rial:"), cylinderSerialEdit);
    form->addRow(QStringLiteral("Cylinder &kind:"), cylinderKindBox);
    form->addRow(QStringLiteral("Cylinder &made:"), cylinderMadeEdit);
    form->addRow(QStringLiteral("Last &pressure test:"), cylinderTestedEdit);
    // The unit stays in sight once a figure is typed, where the placeholder has gone.
    auto* freeAirRow = new QHBoxLayout;
    freeAirRow->addWidget(freeAirEdit, 1);
    freeAirRow->addWidget(new QLabel(QStringLiteral("L"), this));
    // addRow makes a label's buddy by itself only when the field is a widget. This field is a
    // layout, so the label is built by hand to let Alt+F reach the edit.
    auto* freeAirLabel = new QLabel(QStringLiteral("&Free-air capacity:"), this);
    freeAirLabel->setBuddy(freeAirEdit);
    form->addRow(freeAirLabel, freeAirRow);
    form->addRow(QStringLiteral("&Notes:"), notesEdit);
    layout->addLayout(form);
    refusalLabel = NewRefusalLabel(this);
    layout->addWidget(refusalLabel);
    layout->addStretch(1);
    layout->addWidget(NewButtons(this, &okButton));
    setMinimumWidth(420);
}

// Compares each widget with current_ and sorts the differences: a new value goes into change, and
// the name of an emptied field goes into cleared. With station "North" and vehicle "12", emptying
// the station and typing "14" gives cleared = {"station"} and change->vehicle = "14", and nothing
// else is mentioned. Returns false with the reasons in refusal when a month or the litres cannot
// be read; change is then only partly filled and must not be submitted.
bool RegisterDialog::readChange(RegisterEntry* change, QStringList* cleared, QString* refusal) const
{
    *change = RegisterEntry();
    // The serial is copied from the entry and has no edit, so the dialog cannot move a change to
    // another instrument.
    change->serial = current_.serial;
    cleared->clear();
    // An absent value and an empty edit compare equal, so a field that was empty and stays empty
    // is not reported as cleared.
    const auto text = [&](QLineEdit* edit, const std::optional<QString>& was,
                          std::optional<QString>* field, const QString& name) {
        const QString now = edit->text().trimmed();
        if (now == was.value_or(QString()))
            return;
        if (now.isEmpty())
            *cleared << name;
        else
            *field = now;
    };
    text(setEdit, current_.set, &change->set, QStringLiteral("set"));
    text(stationEdit, current_.station, &change->station, QStringLiteral("station"));
    text(vehicleEdit, current_.vehicle, &change->vehicle, QStringLiteral("vehicle"));
    text(cylinderSerialEdit, current_.cylinderSerial, &change->cylinderSerial,
         QStringLiteral("cylinderSerial"));
    text(notesEdit, current_.notes, &change->notes, QStringLiteral("notes"));

    // Two absent kinds compare equal. Only a switch from a kind to "-" is therefore reported as
    // cleared.
    const std::optional<CylinderKind> kind =
        CylinderKindOf(cylinderKindBox->currentData().toString());
    if (kind != current_.cylinderKind) {
        if (kind)
            change->cylinderKind = kind;
        else
            *cleared << QStringLiteral("cylinderKind");
    }
    // Refusals are gathered over the months and the litres, so the user sees all of them at once
    // and not one per click on OK.
    QStringList refusals;
    const auto month = [&](QLineEdit* edit, const std::optional<YearMonth>& was,
                           std::optional<YearMonth>* field, const QString& name,
                           const QString& title) {
        const QString now = edit->text().trimmed();
        // The comparison comes before parsing, so only a month that was edited can be refused.
        if (now == (was ? was->text() : QString()))
            return;
        if (now.isEmpty()) {
            *cleared << name;
            return;
        }
        *field = YearMonth::parse(now);
        if (!*field)
            refusals
                << QStringLiteral("%1: %2 is not a year and month; use 2024-03.").arg(title, now);
    };
    month(cylinderMadeEdit, current_.cylinderMade, &change->cylinderMade,
          QStringLiteral("cylinderMade"), QStringLiteral("Cylinder made"));
    month(cylinderTestedEdit, current_.cylinderTested, &change->cylinderTested,
          QStringLiteral("cylinderTested"), QStringLiteral("Last pressure test"));
    const QString litres = freeAirEdit->text().trimmed();
    if (litres != (current_.freeAirLitres ? QString::number(*current_.freeAirLitres) : QString())) {
        // The conversion must use up the whole text: "1800" is taken, while "1800 L", "12.5" and a
        // figure too large for an int fail. "0" and "-5" convert but are refused by the range
        // test. Empty text fails to convert as well, which is why it is tested first and means
        // cleared.
        bool ok = false;
        const int n = litres.toInt(&ok);
        if (litres.isEmpty())
            *cleared << QStringLiteral("freeAirLitres");
        else if (!ok || n <= 0)
            refusals
                << QStringLiteral("Free-air capacity: %1 is not a number of litres.").arg(litres);
        else
            change->freeAirLitres = n;
    }
    *refusal = refusals.join(u' ');
    return refusals.isEmpty();
}

// An empty text hides the label. The style is set again because SubmitThenClose shows its progress
// text without the red.
void RegisterDialog::showRefusal(const QString& text)
{
    refusalLabel->setStyleSheet(kRefusalStyle);
    refusalLabel->setText(text);
    refusalLabel->setVisible(!text.isEmpty());
}

void RegisterDialog::accept()
{
    RegisterEntry change;
    QStringList cleared;
    QString refusal;
    // On a refusal the dialog stays open with the input as typed.
    if (!readChange(&change, &cleared, &refusal)) {
        showRefusal(refusal);
        return;
    }
    // Nothing changed: nothing to record.
    if (change.empty() && cleared.isEmpty()) {
        // The caller sees the same result as after Cancel, and submit is not called.
        QDialog::reject();
        return;
    }
    // Binds the change and the cleared names so that submit fits the one-argument form
    // SubmitThenClose takes. A lambda is never an empty std::function, so an unset submit has to
    // be passed on as an explicitly empty one, or the test there would miss it. The closing step
    // names QDialog::accept outright, because a plain accept() would enter this override again and
    // submit a second time.
    SubmitThenClose(
        this,
        submit ? std::function<void(SubmitAnswer)>([this, change, cleared](SubmitAnswer answer) {
            submit(change, cleared, std::move(answer));
        })
               : std::function<void(SubmitAnswer)>(),
        [this] { QDialog::accept(); });
}

// ---- Record Service

ServiceDialog::ServiceDialog(ServiceDialogSetup setup, QWidget* parent)
    : QDialog(parent), setup_(std::move(setup))
{
    setObjectName(QStringLiteral("serviceDialog"));
    setWindowTitle(QStringLiteral("Record Service - %1").arg(setup_.title));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    dateEdit = new QDateEdit(setup_.today, this);
    dateEdit->setObjectName(QStringLiteral("dateEdit"));
    dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    dateEdit->setCalendarPopup(true);
    technicianEdit = NewEdit(this, QStringLiteral("technicianEdit"), setup_.technician);
    kindBox = new QComboBox(this);
    kindBox->setObjectName(QStringLiteral("kindBox"));
    // The first item becomes the current one, so the form opens on Annual.
    for (ServiceKind k :
         {ServiceKind::Annual, ServiceKind::Repair, ServiceKind::AfterUse, ServiceKind::Other})
        kindBox->addItem(ServiceKindText(k), QString(ServiceKindText(k)));
    auto* top = new QHBoxLayout;
    form->addRow(QStringLiteral("&Date:"), dateEdit);
    form->addRow(QStringLiteral("&Technician:"), technicianEdit);
    form->addRow(QStringLiteral("&Kind:"), kindBox);
    top->addLayout(form, 1);
    layout->addLayout(top);

    // The check list scrolls when it is longer than a small screen holds.
    auto* checks = new QGroupBox(QStringLiteral("Checks"), this);
    auto* checksLayout = new QVBoxLayout(checks);
    auto* scroll = new QScrollArea(checks);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* grid = new QGridLayout(inner);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Check"), inner), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Result"), inner), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Measured value with unit"), inner), 0, 2);
    for (const QString& name : setup_.checks) {
        CheckRow row;
        row.name = name;
        row.result = new QComboBox(inner);
        row.result->addItem(QStringLiteral("pass"));
        row.result->addItem(QStringLiteral("fail"));
        row.value = new QLineEdit(inner);
        // This only sets a hint in the empty field. The measured value stays free text and
        // readRecord does not check it.
        if (name.contains(QLatin1String("pressure"), Qt::CaseInsensitive))
            row.value->setPlaceholderText(QStringLiteral("e.g. 298 bar"));
        // Read once before the row's widgets are added, since adding them raises the count. The
        // headings fill row 0, so the first check goes to row 1, the second to row 2.
        const int r = grid->rowCount();
        auto* label = new QLabel(name, inner);
        label->setBuddy(row.result);
        grid->addWidget(label, r, 0);
        grid->addWidget(row.result, r, 1);
        grid->addWidget(row.value, r, 2);
        // Connected after the items are added, because adding the first item already changes the
        // current index.
        connect(row.result, &QComboBox::currentIndexChanged, this, &ServiceDialog::followChecks);
        checkRows << row;
    }
    grid->setColumnStretch(0, 2);
    grid->setColumnStretch(2, 1);
    // An empty row below the last check takes the spare height, so a short list stays together at
    // the top.
    grid->setRowStretch(grid->rowCount(), 1);
    scroll->setWidget(inner);
    // The usual list shows whole; a long one scrolls within what a small screen holds.
    scroll->setMinimumHeight(qMin(inner->sizeHint().height(), 240));
    checksLayout->addWidget(scroll);
    layout->addWidget(checks, 1);

    auto* after = new QFormLayout;
    resultBox = new QComboBox(this);
    resultBox->setObjectName(QStringLiteral("resultBox"));
    resultBox->addItem(QStringLiteral("pass"));
    resultBox->addItem(QStringLiteral("fail"));
    remarksEdit = new QPlainTextEdit(this);
    remarksEdit->setObjectName(QStringLiteral("remarksEdit"));
    // Tab moves on to the next due date and does not insert a tab character into the remarks.
    remarksEdit->setTabChangesFocus(true);
    remarksEdit->setFixedHeight(remarksEdit->fontMetrics().lineSpacing() * 3 + 12);
    nextDueEdit = new QDateEdit(this);
    nextDueEdit->setObjectName(QStringLiteral("nextDueEdit"));
    nextDueEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    nextDueEdit->setCalendarPopup(true);
    after->addRow(QStringLiteral("Overall &result:"), resultBox);
    after->addRow(QStringLiteral("Re&marks:"), remarksEdit);
    after->addRow(QStringLiteral("&Next due:"), nextDueEdit);
    layout->addLayout(after);
    refusalLabel = NewRefusalLabel(this);
    layout->addWidget(refusalLabel);
    layout->addWidget(NewButtons(this, &okButton));

    // Fills in the first proposal. It needs dateEdit, resultBox and nextDueEdit to exist, and it
    // runs before the connections below so that building the form does not count as a change by
    // hand.
    followDate();
    connect(dateEdit, &QDateEdit::dateChanged, this, &ServiceDialog::followDate);
    // The signal comes for the user's choice and for followChecks alike, and following_ tells them
    // apart. Either way the next due date is proposed anew, since it depends on the result.
    connect(resultBox, &QComboBox::currentIndexChanged, this, [this] {
        if (!following_)
            resultSetByHand_ = true;
        followDate();
    });
    connect(nextDueEdit, &QDateEdit::dateChanged, this, [this] {
        if (!following_)
            nextDueSetByHand_ = true;
    });
    setMinimumWidth(480);
}

// Derives the overall result from the check rows. When a row turns to "fail", ServicePassed is
// asked again with the pass flags of all rows, and its answer selects index 0 (pass) or 1 (fail).
// Once the technician has changed the overall result, the checks no longer move it.
void ServiceDialog::followChecks()
{
    if (resultSetByHand_)
        return;
    QList<ServiceCheck> checks;
    for (const CheckRow& row : checkRows) {
        ServiceCheck c;
        c.pass = row.result->currentIndex() == 0;
        checks << c;
    }
    // The combo box emits its signal inside setCurrentIndex, so the flag has to be up around the
    // call. Without it the form's own update would be taken for the technician's choice and end
    // the following.
    following_ = true;
    resultBox->setCurrentIndex(ServicePassed(checks) ? 0 : 1);
    following_ = false;
}

// Proposes the next due date from the service date, the overall result and the service interval. A
// date the technician has set stays as it is, even when the service date or the result changes
// later.
void ServiceDialog::followDate()
{
    if (nextDueSetByHand_)
        return;
    following_ = true;
    nextDueEdit->setDate(ProposedNextDue(dateEdit->date(), resultBox->currentIndex() == 0,
                                         setup_.serviceIntervalDays));
    following_ = false;
}

// Fills the whole record first and checks it afterwards, so record holds the form's content even
// when false is returned. Only a true result makes it fit to submit.
bool ServiceDialog::readRecord(ServiceRecord* record, QString* refusal) const
{
    *record = ServiceRecord();
    record->serial = setup_.serial;
    record->date = dateEdit->date();
    record->technician = technicianEdit->text().trimmed();
    // A text that names no known kind is recorded as Other.
    record->kind = ServiceKindOf(kindBox->currentData().toString()).value_or(ServiceKind::Other);
    for (const CheckRow& row : checkRows) {
        ServiceCheck c;
        c.name = row.name;
        c.pass = row.result->currentIndex() == 0;
        c.value = row.value->text().trimmed();
        record->checks << c;
    }
    // Taken from the box and not worked out from the checks, so the technician's own verdict
    // stands. If one check is set to "fail" and the overall result is then put back to "pass", the
    // record says pass and still lists the failed check.
    record->pass = resultBox->currentIndex() == 0;
    record->remarks = remarksEdit->toPlainText().trimmed();
    record->nextDue = nextDueEdit->date();
    QStringList refusals;
    // Today itself is accepted. The limit is the date the dialog was set up with, so it does not
    // move on if the form stays open past midnight.
    if (record->date > setup_.today)
        refusals << QStringLiteral("The service date %1 lies in the future; today is %2.")
                        .arg(record->date.toString(Qt::ISODate),
                             setup_.today.toString(Qt::ISODate));
    if (record->technician.isEmpty())
        refusals << QStringLiteral("Name the technician who did the service.");
    // A next due date equal to the service date is accepted; only an earlier one is refused.
    if (record->nextDue < record->date)
        refusals << QStringLiteral("The next due date lies before the service date.");
    *refusal = refusals.join(u' ');
    return refusals.isEmpty();
}

void ServiceDialog::showRefusal(const QString& text)
{
    refusalLabel->setStyleSheet(kRefusalStyle);
    refusalLabel->setText(text);
    refusalLabel->setVisible(!text.isEmpty());
}

void ServiceDialog::accept()
{
    ServiceRecord record;
    QString refusal;
    if (!readRecord(&record, &refusal)) {
        showRefusal(refusal);
        return;
    }
    // The record is captured by value, so what is submitted is the form as it was read here. As in
    // the register dialog, an unset submit is passed on as an empty function and the dialog then
    // closes straight away.
    SubmitThenClose(this,
                    submit ? std::function<void(SubmitAnswer)>(
                        [this, record](SubmitAnswer answer) { submit(record, std::move(answer)); })
                           : std::function<void(SubmitAnswer)>(),
                    [this] { QDialog::accept(); });
}

}  // namespace vek
