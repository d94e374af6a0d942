#pragma once
// The incident report: a PDF for people who were not there. A page header names the instrument;
// each session gets its title, its figures in words, its alarm events with clock times and its
// chart with the shaded alarms across the page width. The viewer and veklink-cli both make it
// here.
#include "datalog/datamemory.h"
#include "datalog/units.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QLocale>
#include <QPageSize>
#include <QString>

namespace vek {

// The settings key PaperSize: "A4" or "Letter" (any letter case); anything else, or nothing,
// follows the locale (UsualPaperSize). A value that is neither is reported by LoadSettings.
QPageSize::PageSizeId PaperFromSetting(const QString& value,
                                       const QLocale& locale = QLocale::system());

struct ReportOptions {
    Units units = Units::PsiF;
    QPageSize::PageSizeId paper = QPageSize::A4;
    bool withTemperature = true;  // Version 2 charts without it
    QDate today;                  // for old firmware's dates
};

// The instrument's lines of the page header: serial, firmware, upload date and time, totals and
// the cylinder type.
QStringList ReportInstrumentLines(const DataMemoryContent& content);

// The name a report is offered under: "<base>_session2_report.pdf" for one session (an index
// into content.walk.sessions), "<base>_report.pdf" for all (session < 0), and "report" in place
// of "<base>" without one. base: the data log file's base name, or the name it was shown by.
QString SuggestedReportName(const QString& base, int session);

// The report of the sessions with the given indices (into content.walk.sessions, in that
// order). Empty when an index names no session, the status block was not read, or it cannot be
// drawn. Needs a QApplication: the charts are the viewer's own.
QByteArray IncidentReportPdf(const DataMemoryContent& content, const QList<int>& sessions,
                             const ReportOptions& options);

}  // namespace vek
