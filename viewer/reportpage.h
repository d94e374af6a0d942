#pragma once
// The frame every report page is drawn in, whatever the report tells: the brigade's name and
// logo, the report's title and header lines above; what the sessions on the page lack (a cut
// or failed download) in red under them; the made-on line and "Page 1 of 2" at the foot. The
// last page closes with the source files and their SHA-256, remarks and signature lines. The
// body is laid out twice, once to count the pages and once to draw them, so it must lay out
// the same both times. Qt GUI only: the caller hands in its own painter when it draws charts.
#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPageLayout>
#include <QPageSize>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QPainter;
class QPdfWriter;
class QSvgRenderer;

namespace vek {

// A file the report was made from, named with the first 16 hex digits of its SHA-256.
struct ReportSource {
    QString name;  // the file's name, without its folder
    QString sha256Prefix;
    // "734001_20100305_1500.DataLog  SHA-256 1a2b3c4d5e6f7a8b"
    QString text() const;
};
ReportSource ReportSourceOf(const QString& name, const QByteArray& bytes);

// The brigade's logo, a PNG or an SVG file (the settings key ReportLogo), drawn in the page
// header's right corner.
class ReportLogo {
public:
    ReportLogo();
    ~ReportLogo();
    ReportLogo(const ReportLogo&);
    ReportLogo& operator=(const ReportLogo&);
    bool isNull() const;
    // Width over height.
    double aspect() const;
    void draw(QPainter& painter, const QRectF& box) const;

    // Reads the file. An empty path gives no logo and no problem; a file that cannot be read
    // gives no logo and `problem`: "The logo /x/logo.png cannot be read: <reason>. The report
    // is made without it."
    static ReportLogo load(const QString& path, QString* problem);
    // Whether this build draws SVG logos.
    static bool drawsSvg();

private:
    QImage image_;
    std::shared_ptr<QSvgRenderer> svg_;
};

struct ReportFrame {
    QString title;            // "Session Report"
    QString brigade;          // ReportBrigade; empty: none
    ReportLogo logo;          // ReportLogo; null: none
    QStringList headerLines;  // under the title in two columns, on every page
    QDateTime madeOn;         // the local time the report was made
    QString madeBy;           // the technician
    QList<ReportSource> sources;
    QStringList signatures;  // who signs: "Technician", "Officer in charge"
    QPageSize::PageSizeId paper = QPageSize::A4;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// "Made on 2027-01-04 18:02 UTC+01:00 by MILLER ANNA" (or without " by …" when no one is
// known).
QString MadeOnText(const QDateTime& madeOn, const QString& madeBy);
// "Page 1 of 2".
QString PageNumberText(int page, int pages);

// The colour of what a reader must not miss (a cut download, a cylinder type that does not fit),
// dark enough for print.
QColor ReportWarningColor();

// The font of every report text, in points.
QFont ReportFont(double points, bool bold = false);

class ReportPages;
using ReportBody = std::function<bool(ReportPages& pages)>;

// The PDF of a report: the body laid out in the frame, then the closing block. `painter`, when
// given, is the one to draw with (a chart's own painter class); it must be inactive. Empty when
// it cannot be drawn or the body returns false.
QByteArray RenderReportPdf(const ReportFrame& frame, const ReportBody& body,
                           QPainter* painter = nullptr);

// The body's view of the pages: a flow of lines and pictures down the free part of each page.
// Positions are in the PDF's device pixels (its resolution in dots per inch).
class ReportPages {
public:
    // Whether this pass draws; the first pass only lays out.
    bool drawing() const { return painter_ != nullptr; }
    double width() const { return area_.width(); }
    // The height from the flow's position to the page's foot (on the page begun next when
    // none is open).
    double left();
    // Device pixels per point, for sizes given in points.
    double pixelsPerPoint() const;
    // What follows begins on a fresh page (nothing happens when the page holds nothing yet).
    void newPage();
    // A fresh page when this one has less than `height` left.
    bool ensure(double height);
    // One text, wrapped to the width, and a gap of gapAfter lines.
    bool line(const QString& text, const QFont& font, double gapAfter = 0.25,
              const QColor& color = Qt::black);
    void space(double lines, const QFont& font);
    // A box of the full width and the given height: drawn by `draw` (only when drawing) at its
    // place on the page.
    bool box(double height, const std::function<void(QPainter&, const QRectF&)>& draw);
    // Pages begun from now on (and this one when it holds nothing yet) carry these notices in
    // red under their header: what a cut or failed download lacks. Empty: none.
    void setNotices(const QStringList& notices);
    // The height the closing block (sources, remarks, signatures) takes after the body: a body
    // may leave that much room on its last page.
    double closingHeight() const;
    // The page being drawn, counted from 1 (0 before the first).
    int page() const { return page_; }

private:
    friend QByteArray RenderReportPdf(const ReportFrame&, const ReportBody&, QPainter*);
    ReportPages(const ReportFrame& frame, QPdfWriter& pdf, QPainter* painter, int pages);
    bool open();
    void close();
    bool begin();
    bool finish();
    bool closing();
    double headerHeight() const;
    double footerHeight() const;
    void drawHeader();
    void drawFooter();
    double textHeight(const QString& text, const QFont& font, double width) const;

    const ReportFrame& frame_;
    QPdfWriter& pdf_;
    QPainter* painter_;  // null while counting
    int pages_ = 0;      // known when drawing
    int page_ = 0;
    bool open_ = false;
    bool empty_ = true;  // the open page holds nothing of the body yet
    QRectF area_;
    double y_ = 0;
    double bottom_ = 0;
    QStringList notices_;
    QStringList pageNotices_;
};

}  // namespace vek
