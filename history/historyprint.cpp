/*
 * Draws a list of due items and a one-page service certificate with QPainter, and computes the
 * fingerprint printed on the certificate. PdfOf builds a PDF in memory and hands its writer to a
 * drawing function; PrintDueList can also be given another paged device directly. Sheet wraps the
 * painter and converts millimetres, while the drawing code moves a y position down the page. Font
 * and pen carry over from one call to the next, so text has to be measured while the font it will
 * be drawn in is set.
 */
#include "history/historyprint.h"

#include "core/datetimeformat.h"
#include "core/settings.h"
#include "core/textroutines.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFont>
#include <QFontMetricsF>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>
#include <functional>
#include <map>

namespace vek {

namespace {

constexpr int kDpi = 300;
const QColor kRed(190, 20, 20);
const QColor kGreen(20, 120, 40);
const QColor kGrey(110, 110, 110);
const QColor kShade(232, 232, 232);

// Left, top, right, bottom: an A4 page keeps 178 by 269 mm for drawing.
const QMarginsF kMargins(16, 14, 16, 14);  // millimetres

// A painter on a paged device (a PDF writer or a printer) as it is set up; sizes in millimetres
// and points.
class Sheet {
public:
    // Painting begins here, so the device's paper, margins and resolution must be set before a
    // Sheet is made. The device is held by reference and must outlive it. The horizontal
    // resolution serves for both directions.
    explicit Sheet(QPagedPaintDevice& device) : device_(device), dpi_(device.logicalDpiX())
    {
        painter_.begin(&device_);
    }
    // QPainter::end returns false on a painter that is not active, so a begin that failed in the
    // constructor shows up here.
    bool finish() { return painter_.end(); }
    QPainter& p() { return painter_; }
    bool newPage() { return device_.newPage(); }
    // At 300 dots per inch, 25.4 mm give 300 units and 3 mm about 35.
    double mm(double v) const { return v * dpi_ / 25.4; }
    double width() const { return device_.width(); }
    double height() const { return device_.height(); }

    // Each call builds a new font, so bold lasts only until the next call. Where DejaVu Sans is
    // not installed, the style hint asks for another sans serif.
    void font(double points, bool bold = false)
    {
        QFont f(QStringLiteral("DejaVu Sans"));
        f.setStyleHint(QFont::SansSerif);
        f.setPointSizeF(points);
        f.setBold(bold);
        // Latin text unshaped: "fi" stays two letters, as a search in the PDF or a copy of its
        // text expects them (scripts that need shaping still get it).
        f.setStyleStrategy(QFont::PreferNoShaping);
        painter_.setFont(f);
    }
    // The metrics are taken for the device: without it they would follow the screen's resolution
    // and not match what is drawn on the page.
    double lineHeight() const { return QFontMetricsF(painter_.font(), &device_).height(); }
    // Measures the text after VisibleText, the same form that text() draws, so a width found here
    // holds for the drawing.
    double textWidth(const QString& s) const
    {
        return QFontMetricsF(painter_.font(), &device_).horizontalAdvance(VisibleText(s));
    }
    // One line of text from (x, y) as its top, cut with "…" to the width.
    void text(double x, double y, double w, const QString& s, Qt::Alignment align = Qt::AlignLeft)
    {
        const QFontMetricsF fm(painter_.font(), &device_);
        painter_.drawText(QRectF(x, y, w, fm.height()), int(align | Qt::AlignVCenter),
                          fm.elidedText(VisibleText(s), Qt::ElideRight, w));
    }
    // Text wrapped into the width; returns the height it took.
    double wrapped(double x, double y, double w, const QString& s, double maxHeight)
    {
        QRectF used;
        painter_.drawText(QRectF(x, y, w, maxHeight), int(Qt::TextWordWrap | Qt::AlignLeft),
                          VisibleText(s), &used);
        // A long text can report more height than its box has; the cap lets a caller count on
        // maxHeight as the limit when it places what follows.
        return std::min(used.height(), maxHeight);
    }
    // Spans the whole drawing width. The pen is saved and restored so that its thickness and
    // colour do not reach the text drawn next.
    void rule(double y, double thickness = 0.3, const QColor& color = kGrey)
    {
        painter_.save();
        painter_.setPen(QPen(color, mm(thickness)));
        painter_.drawLine(QPointF(0, y), QPointF(width(), y));
        painter_.restore();
    }

private:
    QPagedPaintDevice& device_;
    int dpi_;
    QPainter painter_;
};

// The PDF that draw makes on the paper with the workshop's margins; empty when it failed.
QByteArray PdfOf(QPageSize::PageSizeId paper, const QString& title,
                 const std::function<bool(QPagedPaintDevice&)>& draw)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    {
        // The inner scope destroys the writer before the buffer is read, so the returned bytes
        // hold everything it had to write.
        QPdfWriter pdf(&buffer);
        // All of this set-up comes before draw, since Sheet reads the resolution once, when it is
        // made.
        pdf.setResolution(kDpi);
        pdf.setPageSize(QPageSize(paper));
        pdf.setPageMargins(kMargins, QPageLayout::Millimeter);
        pdf.setTitle(title);
        pdf.setCreator(QStringLiteral("VekLink"));
        if (!draw(pdf))
            return QByteArray();
    }
    return buffer.data();
}

// A plain QDate passed here becomes a filled optional, so the isValid test is what turns an unset
// date into a dash.
QString DateOrDash(const std::optional<QDate>& d)
{
    return d && d->isValid() ? d->toString(Qt::ISODate) : QStringLiteral("-");
}

QString OrDash(const QString& s)
{
    return s.isEmpty() ? QStringLiteral("-") : s;
}

// Without a valid time the clock is read at each call, which for the due list means once per page;
// a caller that wants the same time on every page has to pass one.
QString Printed(const QDateTime& printed)
{
    return DisplayLocal(printed.isValid() ? printed : QDateTime::currentDateTimeUtc());
}

QString WhatText(DueWhat what)
{
    switch (what) {
    case DueWhat::Service: return QStringLiteral("Service");
    case DueWhat::CylinderTest: return QStringLiteral("Cylinder test");
    case DueWhat::CylinderLife: return QStringLiteral("Cylinder life");
    }
    return {};
}

// A line of the due list: a station's heading or one item.
struct DueLine {
    QString station;                // the heading's station; empty: none registered
    // Points into the caller's item list, which must stay unchanged until the pages are drawn.
    const DueItem* item = nullptr;  // none: the heading
    // Set on a heading repeated at the top of a page because its station began on an earlier one.
    bool continued = false;
};

}  // namespace

// A4 is the fallback for whatever PaperSizeOf does not return as "Letter".
QPageSize::PageSizeId PrintPaper(const QString& paperSetting)
{
    return PaperSizeOf(paperSetting) == QLatin1String("Letter") ? QPageSize::Letter : QPageSize::A4;
}

// The lambda holds its arguments by reference, which is enough because PdfOf calls it before
// returning.
QByteArray DueListPdf(const QList<DueItem>& items, const DueListOptions& options)
{
    return PdfOf(options.paper,
                 QStringLiteral("Due list %1").arg(options.today.toString(Qt::ISODate)),
                 [&](QPagedPaintDevice& pdf) { return PrintDueList(items, options, pdf); });
}

// Works in three passes: group the items by station, divide the lines into pages by measured
// heights, then draw. The division has to be complete before the first page is drawn, because each
// foot names the total number of pages.
bool PrintDueList(const QList<DueItem>& items, const DueListOptions& options,
                  QPagedPaintDevice& device)
{
    // Stations by name, the items without one last; each station's items in the list's order.
    std::map<QString, QList<const DueItem*>> byStation;
    QList<const DueItem*> noStation;
    for (const DueItem& item : items)
        (item.station.isEmpty() ? noStation : byStation[item.station]).append(&item);
    QList<std::pair<QString, QList<const DueItem*>>> groups;
    // The map runs in QString's own order, by character code and not by number or language:
    // station "10" comes before "2".
    for (auto& [station, list] : byStation)
        groups.append({station, list});
    // The empty name marks this group; the drawing pass turns it into "No station registered".
    if (!noStation.isEmpty())
        groups.append({QString(), noStation});

    device.setPageMargins(kMargins, QPageLayout::Millimeter);
    Sheet sheet(device);
    const double w = sheet.width();
    // The fonts set from here on are only for measuring. They must match the sizes used in the
    // drawing pass, or the computed heights will not fit the lines.
    sheet.font(9);
    const double row = sheet.lineHeight() * 1.35;
    sheet.font(11, true);
    const double heading = sheet.lineHeight() * 1.8;
    sheet.font(17, true);
    const double title = sheet.lineHeight();
    sheet.font(10);
    // The drawing pass moves down by the title and then 1.2, 1.1 and 0.5 rows, which is the same
    // 2.8 rows as 1.2 + 1.6 here. Change both together, or the last lines run into the foot.
    const double top = title + row * 1.2 + row * 1.6;  // title, the line under it, column heads
    const double foot = row * 1.5;
    const double body = sheet.height() - top - foot;

    // Pages of lines: a heading never ends a page, and a station going on to the next page is
    // headed there again.
    QList<QList<DueLine>> pages(1);
    double used = 0;
    for (const auto& [station, list] : groups) {
        bool first = true;
        for (const DueItem* item : list) {
            // A station's first item is counted with its heading, so the two stay together. With a
            // heading of 8, a row of 5 and a body of 100, a new station at 90 needs 13 and goes to
            // the next page, while one more item of the current station needs 5 and stays.
            const double need = (first ? heading : 0) + row;
            // A page that is still empty takes the line even if the body is too low for it;
            // otherwise an empty page would be left behind.
            if (used + need > body && !pages.last().isEmpty()) {
                pages.append(QList<DueLine>());
                used = 0;
                first = true;
            }
            if (first) {
                // Compares addresses: a station whose very first item moved to the new page is not
                // marked as continued.
                pages.last().append({station, nullptr, item != list.first()});
                used += heading;
                first = false;
            }
            pages.last().append({station, item, false});
            used += row;
        }
    }

    const QStringList heads = {QStringLiteral("Set"),    QStringLiteral("Serial"),
                               QStringLiteral("What"),   QStringLiteral("Due"),
                               QStringLiteral("Status"), QStringLiteral("Reason")};
    // Used for measuring the columns and again for drawing them, so the widths always belong to
    // the texts shown. An item without a due date reads "now".
    const auto cellsOf = [](const DueItem& it) {
        return QStringList{
            OrDash(it.set),
            it.serial,
            WhatText(it.what),
            it.due ? it.due->toString(Qt::ISODate) : QStringLiteral("now"),
            it.status == DueStatus::Overdue ? QStringLiteral("OVERDUE") : QStringLiteral("due"),
            it.reason};
    };
    // Each short column as wide as its widest text, the reason the rest of the line: fixed
    // shares cut the long reasons ("... made 2012-01, no test on record") while the dates had
    // room to spare. The short columns never take more than half the line.
    double cols[6] = {0, 0, 0, 0, 0, 0};
    {
        double widest[5] = {0, 0, 0, 0, 0};
        const auto widen = [&](int c, const QString& text, double points, bool bold) {
            sheet.font(points, bold);
            widest[c] = std::max(widest[c], sheet.textWidth(text));
        };
        for (int c = 0; c < 5; ++c)
            widen(c, heads[c], 10, true);
        // All items are measured, not one page's, so the columns stand at the same place on every
        // page. The status is measured bold where it will be drawn bold.
        for (const DueItem& it : items) {
            const QStringList cells = cellsOf(it);
            for (int c = 0; c < 5; ++c)
                widen(c, cells[c], 9, c == 4 && it.status == DueStatus::Overdue);
        }
        double total = 0;
        // Adds a 3 mm gap to each width in place, through the reference; this also keeps total
        // above zero for the division below.
        for (double& cw : widest)
            total += (cw += sheet.mm(3));
        const double scale = std::min(1.0, w * 0.5 / total);
        for (int c = 0; c < 5; ++c)
            cols[c + 1] = cols[c] + widest[c] * scale;
    }
    // There is at least one page, so an empty list still prints its head and foot as page 1 of 1.
    for (int n = 0; n < pages.size(); ++n) {
        // Painting starts on the first page, so only the later ones are asked for.
        if (n > 0)
            sheet.newPage();
        QPainter& p = sheet.p();
        double y = 0;
        sheet.font(17, true);
        sheet.text(0, y, w * 0.6, QStringLiteral("Due list"));
        sheet.font(10);
        p.setPen(kGrey);
        sheet.text(w * 0.5, y, w * 0.5,
                   QStringLiteral("Today ") + options.today.toString(Qt::ISODate), Qt::AlignRight);
        p.setPen(Qt::black);
        y += title;
        sheet.text(0, y, w,
                   QStringLiteral("Due within %1 days, and everything overdue: %2")
                       .arg(options.withinDays)
                       .arg(items.size() == 1 ? QStringLiteral("1 item")
                                              : QStringLiteral("%1 items").arg(items.size())));
        y += row * 1.2;
        sheet.font(10, true);
        for (int c = 0; c < heads.size(); ++c) {
            const double x = cols[c];
            const double cw = (c + 1 < heads.size() ? cols[c + 1] : w) - x;
            sheet.text(x, y, cw - sheet.mm(1), heads[c]);
        }
        y += row * 1.1;
        sheet.rule(y, 0.4, Qt::black);
        y += row * 0.5;
        if (items.isEmpty()) {
            sheet.font(10);
            sheet.text(0, y, w,
                       QStringLiteral("Nothing is due within %1 days and nothing is overdue.")
                           .arg(options.withinDays));
        }
        for (const DueLine& line : pages[n]) {
            if (!line.item) {
                sheet.font(11, true);
                QString name = line.station.isEmpty() ? QStringLiteral("No station registered")
                                                      : QStringLiteral("Station ") + line.station;
                if (line.continued)
                    name += QStringLiteral(" (continued)");
                // Of the heading's 1.8 line heights, 0.5 stay free above the name, the name takes
                // the next one, and the rule follows at 1.6. This needs the 11 point bold font
                // that the height was measured with.
                sheet.text(0, y + heading - sheet.lineHeight() * 1.3, w, name);
                sheet.rule(y + heading - sheet.lineHeight() * 0.2, 0.2);
                y += heading;
                continue;
            }
            const DueItem& it = *line.item;
            const bool overdue = it.status == DueStatus::Overdue;
            const QStringList cells = cellsOf(it);
            for (int c = 0; c < cells.size(); ++c) {
                const bool mark = c == 4 && overdue;
                const double x = cols[c];
                const double cw = (c + 1 < cells.size() ? cols[c + 1] : w) - x;
                // A reason starts at 9 points like the other cells and steps through 8.5, 8, 7.5
                // and 7 only while the size before is too wide. What does not fit at 7 is cut by
                // text().
                sheet.font(9, mark);
                // A reason longer than its room is set smaller rather than cut.
                for (double points = 8.5;
                     c == 5 && points >= 7 && sheet.textWidth(cells[c]) > cw - sheet.mm(1);
                     points -= 0.5)
                    sheet.font(points);
                p.setPen(mark ? kRed : Qt::black);
                sheet.text(x, y, cw - sheet.mm(1), cells[c]);
            }
            p.setPen(Qt::black);
            y += row;
        }
        sheet.font(8.5);
        p.setPen(kGrey);
        // The foot is placed from the bottom edge, not from y, so it stands at the same height on
        // a half-filled last page.
        const double fy = sheet.height() - sheet.lineHeight();
        sheet.rule(fy - sheet.mm(1), 0.2);
        sheet.text(0, fy, w * 0.7, QStringLiteral("VekLink · printed ") + Printed(options.printed));
        sheet.text(w * 0.6, fy, w * 0.4,
                   QStringLiteral("Page %1 of %2").arg(n + 1).arg(pages.size()), Qt::AlignRight);
        p.setPen(Qt::black);
    }
    return sheet.finish();
}

// The id, the recording time, the login and the host are left out, so they do not affect the
// fingerprint. Any change to the keys, their order or the null rules gives records that were
// already printed a different fingerprint.
QByteArray ServiceCanonicalJson(const ServiceRecord& r)
{
    // Built by hand in a fixed order: the fingerprint must never change with a library's order.
    auto str = [](const QString& s) {
        // Lets Qt do the quoting and escaping by writing an array of one string and cutting off
        // its brackets: ["a"] becomes "a" with its quotes.
        return QJsonDocument(QJsonArray{s}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
    };
    QByteArray checks = "[";
    // The checks are written in the record's order, so the same checks in another order give
    // another fingerprint.
    for (int i = 0; i < r.checks.size(); ++i) {
        const ServiceCheck& c = r.checks[i];
        if (i > 0)
            checks += ',';
        checks += "{\"name\":" + str(c.name)
                  + ",\"result\":" + (c.pass ? QByteArray("\"pass\"") : QByteArray("\"fail\""))
                  + ",\"value\":" + (c.value.isEmpty() ? QByteArray("null") : str(c.value)) + '}';
    }
    checks += ']';
    auto date = [&](const QDate& d) {
        return d.isValid() ? str(d.toString(Qt::ISODate)) : QByteArray("null");
    };
    // An invalid date, an empty check value and an empty corrects become null, while other empty
    // texts, such as remarks, stay "". That difference is part of what is hashed.
    return "{\"key\":" + str(r.key) + ",\"serial\":" + str(r.serial) + ",\"date\":" + date(r.date)
           + ",\"technician\":" + str(r.technician) + ",\"kind\":" + str(ServiceKindText(r.kind))
           + ",\"result\":" + (r.pass ? QByteArray("\"pass\"") : QByteArray("\"fail\""))
           + ",\"checks\":" + checks + ",\"remarks\":" + str(r.remarks)
           + ",\"nextDue\":" + date(r.nextDue)
           + ",\"corrects\":" + (r.corrects.isEmpty() ? QByteArray("null") : str(r.corrects)) + '}';
}

// Computed from the record at each call. The 16 digits stand for the first 8 of the hash's 32
// bytes, short enough to compare by eye on paper.
QString ServiceFingerprint(const ServiceRecord& record)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(ServiceCanonicalJson(record), QCryptographicHash::Sha256)
            .toHex()
            .left(16));
}

namespace {

// The certificate on the device as it is set up.
bool DrawCertificate(const ServiceRecord& r, const RegisterEntry& entry,
                     const CertificateOptions& options, QPagedPaintDevice& device)
{
    // Nothing below starts a second page. The checks are made smaller and the remarks are limited
    // in height to keep to the one page, so a new block needs its room taken from them.
    Sheet sheet(device);
    QPainter& p = sheet.p();
    const double w = sheet.width();
    double y = 0;

    sheet.font(20, true);
    sheet.text(0, y, w * 0.7, QStringLiteral("Service Certificate"));
    // Taken while the 20 point font is still set; the stamp's height and the line below it depend
    // on this value.
    const double titleHeight = sheet.lineHeight();
    // The outcome where the eye lands first.
    sheet.font(16, true);
    const QString outcome = r.pass ? QStringLiteral("PASSED") : QStringLiteral("FAILED");
    const QRectF stamp(w - sheet.mm(42), y, sheet.mm(42), titleHeight);
    p.save();
    p.setPen(QPen(r.pass ? kGreen : kRed, sheet.mm(0.7)));
    p.drawRect(stamp);
    p.drawText(stamp, Qt::AlignCenter, outcome);
    p.restore();
    y += titleHeight;
    sheet.font(10);
    p.setPen(kGrey);
    sheet.text(
        0, y, w,
        QStringLiteral("Breathing apparatus monitoring module · service record %1").arg(r.id));
    p.setPen(Qt::black);
    y += sheet.lineHeight() * 1.6;
    sheet.rule(y, 0.5, Qt::black);
    y += sheet.mm(4);

    // A missing serial leaves a dash and the known facts still follow it, so the line can read "-,
    // tested ...".
    QString cylinder = OrDash(entry.cylinderSerial.value_or(QString()));
    if (entry.cylinderKind)
        cylinder += QStringLiteral(", ") + QString(CylinderKindText(*entry.cylinderKind));
    if (entry.cylinderMade)
        cylinder += QStringLiteral(", made ") + entry.cylinderMade->text();
    if (entry.cylinderTested)
        cylinder += QStringLiteral(", tested ") + entry.cylinderTested->text();
    if (entry.freeAirLitres)
        cylinder += QStringLiteral(", %1 l free air").arg(*entry.freeAirLitres);
    // The serial is the record's own, while set, station and vehicle come from the register entry
    // passed in and are not covered by the fingerprint.
    const QList<std::pair<QString, QString>> left = {
        {QStringLiteral("Instrument (serial)"), r.serial},
        {QStringLiteral("Set"), OrDash(entry.set.value_or(QString()))},
        {QStringLiteral("Station"), OrDash(entry.station.value_or(QString()))},
        {QStringLiteral("Vehicle"), OrDash(entry.vehicle.value_or(QString()))},
    };
    QList<std::pair<QString, QString>> right = {
        {QStringLiteral("Service date"), DateOrDash(r.date)},
        {QStringLiteral("Kind"), QString(ServiceKindText(r.kind))},
        {QStringLiteral("Technician"), OrDash(r.technician)},
        {QStringLiteral("Next due"), DateOrDash(r.nextDue)},
    };
    if (!r.corrects.isEmpty())
        right.append({QStringLiteral("Corrects record"), r.corrects});
    sheet.font(10);
    const double line = sheet.lineHeight() * 1.45;
    const double labelW = sheet.mm(36);
    const double colW = w / 2;
    for (int i = 0; i < std::max(left.size(), right.size()); ++i) {
        for (int side = 0; side < 2; ++side) {
            const auto& list = side == 0 ? left : right;
            // A record that corrects another has five rows on the right and four on the left; the
            // shorter side stays blank in the last row.
            if (i >= list.size())
                continue;
            const double x = side * colW;
            sheet.font(10);
            p.setPen(kGrey);
            sheet.text(x, y, labelW, list[i].first);
            p.setPen(Qt::black);
            sheet.font(10, true);
            sheet.text(x + labelW, y, colW - labelW - sheet.mm(3), list[i].second);
        }
        y += line;
    }
    // The cylinder's facts take the whole width.
    sheet.font(10);
    p.setPen(kGrey);
    sheet.text(0, y, labelW, QStringLiteral("Cylinder"));
    p.setPen(Qt::black);
    sheet.font(10, true);
    sheet.text(labelW, y, w - labelW, cylinder);
    y += line + sheet.mm(4);

    // The checks: as many rows as the record has, made smaller where they would not fit the page
    // with what comes after them.
    sheet.font(12, true);
    sheet.text(0, y, w, QStringLiteral("Checks"));
    y += sheet.lineHeight() * 1.3;
    // The gap of 4, remarks of up to 30, spacing of 6 and 8, signature of 22 and foot of 12 make
    // 82 mm, which leaves 13 for the result line and the remarks heading. Adjust this when one of
    // them changes.
    const double below = sheet.mm(95);  // result, remarks, signature and foot
    const double space = sheet.height() - y - below;
    double rowH = line * 1.1;
    double points = 10;
    // One more than the checks, for the shaded head row.
    const int rows = int(r.checks.size()) + 1;
    if (rows * rowH > space) {
        // 29 checks and the head are 30 rows; at 6 mm they need 180, and with 120 free the scale
        // is 0.67, giving rows of 4 mm and text of 6.7 points. The scale stops at 0.45 and the
        // text at 5 points.
        const double scale = std::max(0.45, space / (rows * rowH));
        rowH *= scale;
        points = std::max(5.0, points * scale);
    }
    const double cCheck = 0, cResult = w * 0.58, cValue = w * 0.72;
    p.fillRect(QRectF(0, y, w, rowH), kShade);
    sheet.font(points, true);
    // Starts 2 mm in and is 3 mm narrower than the column, which keeps 1 mm free before the
    // result.
    sheet.text(cCheck + sheet.mm(2), y, cResult - sheet.mm(3), QStringLiteral("Check"));
    sheet.text(cResult, y, cValue - cResult, QStringLiteral("Result"));
    sheet.text(cValue, y, w - cValue, QStringLiteral("Value"));
    y += rowH;
    for (const ServiceCheck& c : r.checks) {
        sheet.font(points);
        sheet.text(cCheck + sheet.mm(2), y, cResult - sheet.mm(3), c.name);
        sheet.font(points, !c.pass);
        p.setPen(c.pass ? Qt::black : kRed);
        sheet.text(cResult, y, cValue - cResult,
                   c.pass ? QStringLiteral("pass") : QStringLiteral("FAIL"));
        p.setPen(Qt::black);
        sheet.font(points);
        sheet.text(cValue, y, w - cValue, OrDash(c.value));
        y += rowH;
        // y has already moved on, so the line lies under the row just drawn.
        p.save();
        p.setPen(QPen(kShade, sheet.mm(0.2)));
        p.drawLine(QPointF(0, y), QPointF(w, y));
        p.restore();
    }
    if (r.checks.isEmpty()) {
        sheet.font(points);
        sheet.text(sheet.mm(2), y, w, QStringLiteral("No checks recorded."));
        y += rowH;
    }
    y += sheet.mm(4);

    sheet.font(12, true);
    sheet.text(0, y, sheet.mm(45), QStringLiteral("Overall result:"));
    p.setPen(r.pass ? kGreen : kRed);
    sheet.text(sheet.mm(45), y, w, r.pass ? QStringLiteral("PASS") : QStringLiteral("FAIL"));
    p.setPen(Qt::black);
    y += sheet.lineHeight() * 1.6;

    sheet.font(12, true);
    sheet.text(0, y, w, QStringLiteral("Remarks"));
    y += sheet.lineHeight() * 1.2;
    sheet.font(10);
    y += sheet.wrapped(0, y, w, r.remarks.isEmpty() ? QStringLiteral("None.") : r.remarks,
                       sheet.mm(30))
         + sheet.mm(6);

    // The signature block keeps its place above the foot.
    const double foot = sheet.height() - sheet.mm(12);
    // With 269 mm of height the foot is at 257 and the signature normally at 235. If the text
    // above ends at 240, the signature moves down to 248 instead of being drawn over it.
    const double sign = std::max(y + sheet.mm(8), foot - sheet.mm(22));
    p.save();
    p.setPen(QPen(Qt::black, sheet.mm(0.3)));
    p.drawLine(QPointF(0, sign), QPointF(w * 0.55, sign));
    p.drawLine(QPointF(w * 0.65, sign), QPointF(w, sign));
    p.restore();
    sheet.font(9);
    sheet.text(0, sign + sheet.mm(1), w * 0.55,
               QStringLiteral("Signature of the technician (%1)").arg(OrDash(r.technician)));
    sheet.text(w * 0.65, sign + sheet.mm(1), w * 0.35, QStringLiteral("Date"));

    sheet.rule(foot, 0.2);
    sheet.font(8);
    p.setPen(kGrey);
    // Fingerprint and key go into one arg call, which replaces both at once, so a percent sign in
    // the key is not taken for a place marker.
    sheet.text(0, foot + sheet.mm(1), w,
               QStringLiteral("Record %1 · fingerprint %2 · key %3")
                   .arg(r.id)
                   .arg(ServiceFingerprint(r), r.key));
    QString recorded = QStringLiteral("Recorded ");
    recorded += r.recordedUtc.isValid() ? IsoUtc(r.recordedUtc, IsoPrecision::Seconds)
                                        : QStringLiteral("-");
    if (!r.login.isEmpty())
        recorded += QStringLiteral(" by ") + r.login;
    if (!r.host.isEmpty())
        recorded += QStringLiteral(" on ") + r.host;
    recorded +=
        QStringLiteral(" · printed ") + Printed(options.printed) + QStringLiteral(" by VekLink");
    // Second of the two lines under the foot rule; both have to fit in the 12 mm kept there.
    sheet.text(0, foot + sheet.mm(1) + sheet.lineHeight(), w, recorded);
    return sheet.finish();
}

}  // namespace

// DrawCertificate sets no margins of its own and is reached only through here, after PdfOf has set
// up the page. If it reports failure, the result is an empty array.
QByteArray CertificatePdf(const ServiceRecord& r, const RegisterEntry& entry,
                          const CertificateOptions& options)
{
    return PdfOf(options.paper, QStringLiteral("Service certificate %1").arg(r.id),
                 [&](QPagedPaintDevice& pdf) { return DrawCertificate(r, entry, options, pdf); });
}

}  // namespace vek
