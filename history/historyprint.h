#pragma once
// The workshop's printouts, drawn without widgets (Qt Gui's painter on a PDF writer or a printer):
// the due list, grouped by station with page numbers, and a service record's one-page certificate.
// The CLI writes the bytes to a file; the History tool's buttons do the same.
#include "history/workshop.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QPageSize>
#include <QPagedPaintDevice>
#include <QString>

namespace vek {

// The paper of the settings key PaperSize.
QPageSize::PageSizeId PrintPaper(const QString& paperSetting);

struct DueListOptions {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QDate today;
    int withinDays = 30;
    QDateTime printed;  // shown in each page's foot; invalid: now
};

// One line per item, under its station's heading (stations by name, those without one last),
// the items of a station in the list's order; "Page N of M" at each page's foot.
QByteArray DueListPdf(const QList<DueItem>& items, const DueListOptions& options);
// The same pages drawn on a device already set up (a printer the technician chose): its paper,
// the workshop's margins. False when the device could not be drawn on.
bool PrintDueList(const QList<DueItem>& items, const DueListOptions& options,
                  QPagedPaintDevice& device);

struct CertificateOptions {
    QPageSize::PageSizeId paper = QPageSize::A4;
    QDateTime printed;  // invalid: now
};

// The record on one page: the instrument and its set, date, kind, technician, each check with
// its result and value, the overall result, remarks, next due, a signature line, and the
// record's id and fingerprint.
QByteArray CertificatePdf(const ServiceRecord& record, const RegisterEntry& entry,
                          const CertificateOptions& options);

// The record's content as compact JSON with its keys in order (key, serial, date, technician,
// kind, result, checks with name, result and value, remarks, nextDue, corrects): the same in
// every database the record is copied to, whatever id it gets there.
QByteArray ServiceCanonicalJson(const ServiceRecord& record);
// The first 16 hex digits of the SHA-256 of ServiceCanonicalJson.
QString ServiceFingerprint(const ServiceRecord& record);

}  // namespace vek
