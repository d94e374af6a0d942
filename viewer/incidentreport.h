#pragma once
// The incident's PDF in the frame of every report: what the officer wrote, every wearer's
// pressure on one clock, the wearers' table and the crew's alarm events in time order; the
// source files with their SHA-256 and the signature lines at the end.
#include "datalog/incident.h"
#include "datalog/units.h"
#include "viewer/reportpage.h"

#include <QByteArray>
#include <QDateTime>
#include <QPageSize>
#include <QString>
#include <QStringList>

namespace vek {

struct IncidentReportOptions {
    Units units = Units::PsiF;
    QPageSize::PageSizeId paper = QPageSize::A4;
    QDateTime madeOn;  // with its zone
    QString madeBy;    // the technician; empty: not known
    QString brigade;   // ReportBrigade; empty: none
    ReportLogo logo;   // ReportLogo; null: none
};

// The wearers' table: its headings and one row of texts per wearer, as the window and the PDF
// show it.
QStringList IncidentTableHeadings(Units units);
QList<QStringList> IncidentTableRows(const Incident& incident, Units units);
// The crew's alarm events in time order: "14:27  MILLER ANNA  Motion Alarm".
QStringList IncidentAlarmLines(const Incident& incident);
// The name the report is offered under: "incident_<number>.pdf", or "incident_<first start>.pdf".
QString SuggestedIncidentReportName(const Incident& incident);

// Empty when there is no wearer or it cannot be drawn. Needs a QApplication: the chart is the
// window's own.
QByteArray IncidentPdf(const Incident& incident, const IncidentReportOptions& options);

}  // namespace vek
