#pragma once
// The incident window: every wearer's pressure on one clock with the cursor reading each of
// them, the wearers' table below, the officer's details, and "Report…" writing the incident's
// PDF. The window only shows; the incident and its report are made in datalog/ and viewer/.
#include "core/clock.h"
#include "core/paths.h"
#include "core/settings.h"
#include "datalog/incident.h"
#include "datalog/units.h"
#include "ui/msgdialog.h"
#include "viewer/chartexport.h"
#include "viewer/incidentreport.h"

#include <QDialog>
#include <QPageSize>
#include <QString>
#include <QStringList>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace vek {

class IncidentChart;

class IncidentWindow : public QDialog {
    Q_OBJECT
public:
    // report: the units, paper, technician, brigade and logo of the report (its "made on" is
    // the clock's time when written); folders: where the report is offered. The clock outlives
    // the window.
    IncidentWindow(Incident incident, IncidentReportOptions report, const Folders& folders,
                   const Clock& clock, QWidget* parent = nullptr, Messages messages = Messages());

    int showModal() { return exec(); }
    // The incident with the details as the fields hold them now.
    Incident currentIncident() const;
    // The report written to path without asking; false with the reason.
    bool reportTo(const QString& path, QString* error);
    // Asks for the file name (or the test's asker does), then reportTo; a failure is shown.
    void reportWithDialog();
    void setSaveFileAsker(SaveFileAsker asker) { saveFileAsker_ = std::move(asker); }

    IncidentChart* chart = nullptr;
    QLabel* reading = nullptr;  // the cursor's reading of every wearer
    QTableWidget* wearerTable = nullptr;
    QLineEdit* numberEdit = nullptr;
    QLineEdit* titleEdit = nullptr;
    QLineEdit* placeEdit = nullptr;
    QLineEdit* officerEdit = nullptr;
    QLineEdit* notesEdit = nullptr;
    QPushButton* reportButton = nullptr;
    QLabel* statusLine = nullptr;  // what the last report wrote

private:
    Incident incident_;
    IncidentReportOptions report_;
    Folders folders_;
    const Clock& clock_;
    Messages messages_;
    SaveFileAsker saveFileAsker_;
};

// The window on the incident with the units, paper, brigade and logo of the settings, shown
// modally; a logo that cannot be read is said and left out.
void ShowIncidentWindow(QWidget* parent, const Incident& incident, const VekSettings& settings,
                        const Folders& folders, const Clock& clock, const QString& technician,
                        const Messages& messages);

}  // namespace vek
