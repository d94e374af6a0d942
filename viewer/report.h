#pragma once
// The session report: a PDF of a data log's sessions that a workshop and an officer can file.
// Every page is drawn in the report frame (brigade, instrument, what a cut download lacks, made
// on and by, page numbers); each session gets its title, its figures in words, its events in
// time order with clock times and its chart with the shaded alarms in the page's free height;
// the last page names the source file with its SHA-256 and has room for remarks and signatures.
// The viewer and veklink-cli both make it here.
#include "core/settings.h"
#include "datalog/datamemory.h"
#include "datalog/units.h"
#include "viewer/reportpage.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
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
    bool withTemperature = true;                // Version 2 charts without it
    QDate today;                                // for old firmware's dates
    QDateTime madeOn;                           // now, in local time
    QString madeBy;                             // the technician
    QString sourceName;                         // the data log file's name; empty: "data log"
    QString brigade;                            // ReportBrigade
    ReportLogo logo;                            // ReportLogo, read once
    int lowAirPercent = kDefaultLowAirPercent;  // LowAirPercent
};

// The report's parts the settings give: the paper, the brigade's name and its logo, read from
// its file. A logo that cannot be read leaves none and says why in *logoProblem (once per
// call: the caller says it once).
void TakeReportSettings(const VekSettings& settings, ReportOptions* options, QString* logoProblem);

// The instrument's lines of the page header: serial, firmware, upload date and time, totals and
// the cylinder type, its rated pressure in the units asked for.
QStringList ReportInstrumentLines(const DataMemoryContent& content, Units units = Units::PsiF);

// The signature lines' roles.
QStringList SessionReportSignatures();

// The name a report is offered under: "<base>_session2_report.pdf" for one session (an index
// into content.walk.sessions), "<base>_report.pdf" for all (session < 0), and "report" in place
// of "<base>" without one. base: the data log file's base name, or the name it was shown by.
QString SuggestedReportName(const QString& base, int session);

// The report of the sessions with the given indices (into content.walk.sessions, in that
// order). Empty when an index names no session, the status block was not read, or it cannot be
// drawn. Needs a QApplication: the charts are the viewer's own.
QByteArray SessionReportPdf(const DataMemoryContent& content, const QList<int>& sessions,
                            const ReportOptions& options);

}  // namespace vek
