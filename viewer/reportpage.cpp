/*
 * Lays a report out as a flow down framed PDF pages and draws it. RenderReportPdf runs the
 * caller's body twice through ReportPages: a pass without a painter counts the pages, and a second
 * with one draws them, so each footer can state the total. The body's lines and boxes move y_ down
 * from the header towards bottom_, and a fresh page is opened when a piece does not fit. Header
 * and footer go onto a page only when it is closed. Heights are computed apart from the drawing,
 * so headerHeight and drawHeader, or closingHeight and closing, must be changed together.
 */
#include "viewer/reportpage.h"

#include "core/datetimeformat.h"
#include "core/paths.h"
#include "core/textroutines.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QImageReader>
#include <QPainter>
#include <QPdfWriter>
#include <algorithm>

#ifdef VEKLINK_SVG_LOGO
#include <QSvgRenderer>
#endif

namespace vek {

namespace {

constexpr int kResolution = 300;
constexpr double kMarginMm = 15;
// A logo is fitted into 50 by 16 mm with its proportions kept, see drawHeader.
constexpr double kLogoHeightMm = 16;
constexpr double kLogoWidthMm = 50;
constexpr qint64 kLogoMaxBytes = 8 * 1024 * 1024;

double MmToPixels(double mm)
{
    // 25.4 mm make an inch: the 15 mm margin comes to about 177 pixels at 300 dpi.
    return mm / 25.4 * kResolution;
}

// Both passes set their writer up here from the same frame. Page size, margins and resolution
// decide where text wraps and pages break, so a setting made for one pass alone could make the
// page counts differ.
void SetUpWriter(QPdfWriter& pdf, const ReportFrame& frame)
{
    pdf.setCreator(QStringLiteral("VekLink"));
    pdf.setTitle(frame.title);
    pdf.setResolution(kResolution);
    pdf.setPageSize(QPageSize(frame.paper));
    pdf.setPageOrientation(frame.orientation);
    pdf.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm),
                       QPageLayout::Millimeter);
}

QFont TitleFont()
{
    return ReportFont(14, true);
}
QFont BrigadeFont()
{
    return ReportFont(11, true);
}
QFont HeaderFont()
{
    return ReportFont(9);
}
QFont NoticeFont()
{
    return ReportFont(9.5, true);
}
QFont FooterFont()
{
    return ReportFont(8.5);
}
QFont ClosingHeadingFont()
{
    return ReportFont(10, true);
}

constexpr int kRemarkLines = 4;
constexpr double kRuledMm = 8;       // between the remarks' lines
constexpr double kSignatureMm = 14;  // above a signature's line and its role

}  // namespace

QString ReportSource::text() const
{
    return name + QStringLiteral("  SHA-256 ") + sha256Prefix;
}

ReportSource ReportSourceOf(const QString& name, const QByteArray& bytes)
{
    const QByteArray hash = QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
    // 16 of the 64 hex digits are kept, which stand for the first 8 bytes of the hash.
    return {name, QString::fromLatin1(hash.left(16))};
}

ReportLogo::ReportLogo() = default;
ReportLogo::~ReportLogo() = default;
// Copies share one SVG renderer through the shared_ptr, so passing a logo on inside options and
// frames does not parse the file again.
ReportLogo::ReportLogo(const ReportLogo&) = default;
ReportLogo& ReportLogo::operator=(const ReportLogo&) = default;

bool ReportLogo::isNull() const
{
    return image_.isNull() && !svg_;
}

double ReportLogo::aspect() const
{
#ifdef VEKLINK_SVG_LOGO
    if (svg_) {
        const QSizeF size = svg_->viewBoxF().size();
        // The fallback of 1.0 for a zero height avoids a division by zero here, as it does for a
        // null image below.
        return size.height() > 0 ? size.width() / size.height() : 1.0;
    }
#endif
    return image_.height() > 0 ? double(image_.width()) / image_.height() : 1.0;
}

void ReportLogo::draw(QPainter& painter, const QRectF& box) const
{
#ifdef VEKLINK_SVG_LOGO
    if (svg_) {
        svg_->render(&painter, box);
        return;
    }
#endif
    if (!image_.isNull())
        painter.drawImage(box, image_);
}

bool ReportLogo::drawsSvg()
{
#ifdef VEKLINK_SVG_LOGO
    return true;
#else
    return false;
#endif
}

// The suffix alone picks the reader: svg in any letter case goes to the SVG branch, everything
// else to the PNG reader. Every failure goes through fail, which fills in the problem if the
// caller wants it and returns a null logo, so a report can still be made.
ReportLogo ReportLogo::load(const QString& path, QString* problem)
{
    ReportLogo logo;
    // Cleared first, so a text left from an earlier call is not taken for a problem of this one.
    if (problem)
        problem->clear();
    if (path.trimmed().isEmpty())
        return logo;
    const auto fail = [&](const QString& why) {
        if (problem)
            *problem =
                QStringLiteral("ReportLogo: %1 The report is made without the logo.").arg(why);
        return ReportLogo();
    };
    QByteArray bytes;
    QString error;
    if (!ReadRegularFile(path, kLogoMaxBytes, &bytes, &error))
        return fail(error);
    const QString shown = QLatin1Char('"') + QDir::toNativeSeparators(path) + QLatin1Char('"');
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("svg")) {
#ifdef VEKLINK_SVG_LOGO
        auto svg = std::make_shared<QSvgRenderer>(bytes);
        // An empty view box is refused too, because the header derives the logo's size from its
        // proportions.
        if (!svg->isValid() || svg->viewBoxF().isEmpty())
            return fail(shown + QStringLiteral(" is no SVG picture that can be drawn."));
        logo.svg_ = std::move(svg);
        return logo;
#else
        return fail(QStringLiteral("%1: this build of the program draws no SVG pictures; use a "
                                   "PNG file.")
                        .arg(shown));
#endif
    }
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "png");
    QImage image = reader.read();
    if (image.isNull())
        return fail(QStringLiteral("%1 is no PNG picture: %2.").arg(shown, reader.errorString()));
    logo.image_ = std::move(image);
    return logo;
}

QString MadeOnText(const QDateTime& madeOn, const QString& madeBy)
{
    // The offset is in seconds, east of UTC positive. 3600 gives "UTC+01:00"; -12600 gives
    // "UTC-03:30", the sign being written apart and the hours and minutes taken from the absolute
    // value. Zero leaves plain "UTC".
    const int offset = madeOn.offsetFromUtc();
    QString zone = QStringLiteral("UTC");
    if (offset != 0)
        zone += QStringLiteral("%1%2:%3")
                    .arg(offset < 0 ? QLatin1Char('-') : QLatin1Char('+'))
                    .arg(std::abs(offset) / 3600, 2, 10, QLatin1Char('0'))
                    .arg(std::abs(offset) % 3600 / 60, 2, 10, QLatin1Char('0'));
    QString text = QStringLiteral("Made on %1 %2").arg(DisplayDateTime(madeOn), zone);
    // The check comes after cleaning, so a name of nothing but blanks or control characters leaves
    // out " by" as well.
    if (const QString by = WithoutControlCharacters(madeBy).trimmed(); !by.isEmpty())
        text += QStringLiteral(" by ") + by;
    return text;
}

QColor ReportWarningColor()
{
    return QColor(156, 0, 6);  // the viewer's notice
}

QString PageNumberText(int page, int pages)
{
    return QStringLiteral("Page %1 of %2").arg(page).arg(pages);
}

QFont ReportFont(double points, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(points);
    f.setBold(bold);
    return f;
}

// Frame, writer and painter are held by reference or pointer and must outlive this object. A null
// painter is what makes a pass the counting one.
ReportPages::ReportPages(const ReportFrame& frame, QPdfWriter& pdf, QPainter* painter, int pages)
    : frame_(frame), pdf_(pdf), painter_(painter), pages_(pages)
{
}

double ReportPages::pixelsPerPoint() const
{
    // At 300 dpi this is about 4.17, so 12 points are 50 pixels.
    return double(kResolution) / 72.0;
}

double ReportPages::textHeight(const QString& text, const QFont& font, double width) const
{
    // Measured against the PDF writer, not the screen, so that the heights hold at the PDF's
    // resolution. The flags must equal those of the drawText calls, or text would wrap differently
    // from what was measured; the 1e6 only leaves the height unbounded.
    const QFontMetricsF m(font, &pdf_);
    return m.boundingRect(QRectF(0, 0, width, 1e6), Qt::TextWordWrap | Qt::AlignLeft, text)
        .height();
}

bool ReportPages::begin()
{
    // Starting the painter also starts the PDF's first page, which is why open() asks the writer
    // for a new one only from the second page on.
    if (painter_ && !painter_->begin(&pdf_))
        return false;
    area_ = QRectF(0, 0, pdf_.width(), pdf_.height());
    return true;
}

// Does nothing when a page is open already, so every placing method can call it through ensure().
bool ReportPages::open()
{
    if (open_)
        return true;
    if (page_ > 0 && drawing() && !pdf_.newPage())
        return false;
    ++page_;
    open_ = true;
    empty_ = true;
    // Must come before headerHeight(), which counts the notices of this page and not those set for
    // later ones.
    pageNotices_ = notices_;
    y_ = headerHeight();
    bottom_ = area_.height() - footerHeight();
    return true;
}

void ReportPages::close()
{
    if (!open_)
        return;
    // Drawn last, so that notices set before the page's first line still reach its header.
    if (drawing()) {
        drawHeader();
        drawFooter();
    }
    open_ = false;
}

void ReportPages::newPage()
{
    // Only closes the page; the next one is opened by whatever is placed next. Repeated calls
    // therefore leave no blank pages.
    if (open_ && !empty_)
        close();
}

double ReportPages::left()
{
    if (!open())
        return 0;
    // May be slightly negative, since the gap after a line is added without checking that it still
    // fits.
    return bottom_ - y_;
}

bool ReportPages::ensure(double height)
{
    if (!open())
        return false;
    // An empty page takes any height. A piece taller than a whole page thus runs over the foot
    // instead of asking for one new page after another.
    if (empty_ || bottom_ - y_ >= height)
        return true;
    close();
    return open();
}

bool ReportPages::line(const QString& text, const QFont& font, double gapAfter, const QColor& color)
{
    // The height is needed in both passes, and only the drawing itself is skipped when counting.
    // The gap after the text is not part of what must fit, so a last line is not pushed to the
    // next page by its gap.
    const double height = textHeight(text, font, width());
    if (!ensure(height))
        return false;
    if (drawing()) {
        painter_->setFont(font);
        painter_->setPen(color);
        painter_->drawText(QRectF(0, y_, width(), height), Qt::TextWordWrap | Qt::AlignLeft, text);
    }
    y_ += height + QFontMetricsF(font, &pdf_).height() * gapAfter;
    empty_ = false;
    return true;
}

void ReportPages::space(double lines, const QFont& font)
{
    // Skipped at the top of a page, where a gap would only push the first line down.
    if (open_ && !empty_)
        y_ += QFontMetricsF(font, &pdf_).height() * lines;
}

bool ReportPages::box(double height, const std::function<void(QPainter&, const QRectF&)>& draw)
{
    if (!ensure(height))
        return false;
    // The callback does not run while counting, so nothing it does may affect the layout. Saving
    // and restoring keeps its pen, font and transforms away from what is drawn later.
    if (drawing()) {
        painter_->save();
        draw(*painter_, QRectF(0, y_, width(), height));
        painter_->restore();
    }
    y_ += height;
    empty_ = false;
    return true;
}

void ReportPages::setNotices(const QStringList& notices)
{
    notices_ = notices;
    // A page that already holds something keeps its old notices: its content was placed below a
    // header of that height. An empty one can still move its start.
    if (open_ && empty_) {
        pageNotices_ = notices;
        y_ = headerHeight();
    }
}

// Adds up the same steps as drawHeader: the brigade's line, the title, the logo if it reaches
// lower, the rows, then 0.4 and 0.8 of a body line around the rule, and the notices. A difference
// between the two would let the header run into the body or leave a hole.
double ReportPages::headerHeight() const
{
    const QFontMetricsF title(TitleFont(), &pdf_), brigade(BrigadeFont(), &pdf_),
        body(HeaderFont(), &pdf_), notice(NoticeFont(), &pdf_);
    double top = title.height() * 1.2;
    if (!frame_.brigade.isEmpty())
        top += brigade.height() * 1.1;
    if (!frame_.logo.isNull())
        top = std::max(top, MmToPixels(kLogoHeightMm) + body.height() * 0.3);
    // Rounded up: five header lines need three rows.
    const qsizetype rows = (frame_.headerLines.size() + 1) / 2;
    double h = top + rows * body.height() + body.height() * 1.2;
    for (const QString& n : pageNotices_)
        h += textHeight(n, NoticeFont(), area_.width()) + notice.height() * 0.2;
    if (!pageNotices_.isEmpty())
        h += notice.height() * 0.5;
    return h;
}

double ReportPages::footerHeight() const
{
    return QFontMetricsF(FooterFont(), &pdf_).height() * 2.0;
}

void ReportPages::drawHeader()
{
    QPainter& p = *painter_;
    p.save();
    const double w = area_.width();
    const QFontMetricsF title(TitleFont(), &pdf_), brigade(BrigadeFont(), &pdf_),
        body(HeaderFont(), &pdf_), notice(NoticeFont(), &pdf_);
    double logoWidth = 0;
    if (!frame_.logo.isNull()) {
        double h = MmToPixels(kLogoHeightMm);
        logoWidth = std::min(h * frame_.logo.aspect(), MmToPixels(kLogoWidthMm));
        // The height is taken back from the limited width to keep the proportions. A logo four
        // times as wide as high would be 64 mm wide at 16 mm, so it becomes 50 by 12.5 mm.
        h = logoWidth / frame_.logo.aspect();
        frame_.logo.draw(p, QRectF(w - logoWidth, 0, logoWidth, h));
    }
    // Brigade and title stop 4 mm short of the logo; the rows further down use the full width.
    const double textWidth = w - (logoWidth > 0 ? logoWidth + MmToPixels(4) : 0);
    double y = 0;
    p.setPen(Qt::black);
    if (!frame_.brigade.isEmpty()) {
        p.setFont(BrigadeFont());
        p.drawText(QRectF(0, y, textWidth, brigade.height()), Qt::AlignLeft,
                   brigade.elidedText(frame_.brigade, Qt::ElideRight, textWidth));
        y += brigade.height() * 1.1;
    }
    p.setFont(TitleFont());
    p.drawText(QRectF(0, y, textWidth, title.height()), Qt::AlignLeft, frame_.title);
    y += title.height() * 1.2;
    if (!frame_.logo.isNull())
        y = std::max(y, MmToPixels(kLogoHeightMm) + body.height() * 0.3);
    // Two columns of header lines.
    p.setFont(HeaderFont());
    const QStringList& lines = frame_.headerLines;
    // The left column is filled first: of five lines, 0 to 2 stand left and 3 and 4 right.
    const qsizetype half = (lines.size() + 1) / 2;
    for (qsizetype i = 0; i < half; ++i) {
        p.drawText(QRectF(0, y, w / 2, body.height()), Qt::AlignLeft, lines.at(i));
        if (i + half < lines.size())
            p.drawText(QRectF(w / 2, y, w / 2, body.height()), Qt::AlignLeft, lines.at(i + half));
        y += body.height();
    }
    y += body.height() * 0.4;
    p.setPen(QPen(QColor(120, 120, 120), 2));
    p.drawLine(QPointF(0, y), QPointF(w, y));
    y += body.height() * 0.8;
    p.setFont(NoticeFont());
    p.setPen(ReportWarningColor());
    for (const QString& n : pageNotices_) {
        const double h = textHeight(n, NoticeFont(), w);
        p.drawText(QRectF(0, y, w, h), Qt::TextWordWrap | Qt::AlignLeft, n);
        y += h + notice.height() * 0.2;
    }
    p.restore();
}

void ReportPages::drawFooter()
{
    QPainter& p = *painter_;
    p.save();
    const QFontMetricsF m(FooterFont(), &pdf_);
    // Of the two line heights reserved, the rule sits at 0.4 and the text runs from 0.8 to 1.8.
    const double top = area_.height() - footerHeight();
    p.setPen(QPen(QColor(120, 120, 120), 1));
    p.drawLine(QPointF(0, top + m.height() * 0.4), QPointF(area_.width(), top + m.height() * 0.4));
    p.setPen(Qt::black);
    p.setFont(FooterFont());
    const QRectF row(0, top + m.height() * 0.8, area_.width(), m.height());
    p.drawText(row, Qt::AlignLeft, MadeOnText(frame_.madeOn, frame_.madeBy));
    p.drawText(row, Qt::AlignRight, PageNumberText(page_, pages_));
    p.restore();
}

// Sums what closing() places, with the gaps behind the headings and source lines. The heading's
// 2.3 covers its own line, its gap of 0.3 and the blank line that opens the block.
double ReportPages::closingHeight() const
{
    const QFontMetricsF hm(ClosingHeadingFont(), &pdf_), bm(HeaderFont(), &pdf_);
    const qsizetype signatureRows = (frame_.signatures.size() + 1) / 2;
    double height = hm.height() * 2.3 + MmToPixels(kRuledMm) * kRemarkLines
                    + signatureRows * (MmToPixels(kSignatureMm) + bm.height());
    if (!frame_.sources.isEmpty())
        height += hm.height() * 1.3 + frame_.sources.size() * bm.height() * 1.1 + bm.height();
    return height;
}

bool ReportPages::closing()
{
    const QFont heading = ClosingHeadingFont(), body = HeaderFont();
    const QFontMetricsF bm(body, &pdf_);
    const double ruled = MmToPixels(kRuledMm);
    const double signature = MmToPixels(kSignatureMm) + bm.height();
    const qsizetype signatureRows = (frame_.signatures.size() + 1) / 2;
    // The block stays together: its signatures belong to what is above them.
    if (!ensure(closingHeight()))
        return false;
    space(1.0, body);
    if (!frame_.sources.isEmpty()) {
        if (!line(frame_.sources.size() == 1 ? QStringLiteral("Source file")
                                             : QStringLiteral("Source files"),
                  heading, 0.3))
            return false;
        for (const ReportSource& s : frame_.sources)
            if (!line(s.text(), body, 0.1))
                return false;
        space(0.9, body);
    }
    if (!line(QStringLiteral("Remarks"), heading, 0.3))
        return false;
    const QPen rule(QColor(150, 150, 150), 1);
    if (!box(ruled * kRemarkLines, [&](QPainter& p, const QRectF& r) {
            p.setPen(rule);
            // Starts at 1 because each line is ruled at the bottom of its space: at 8, 16, 24 and
            // 32 mm, the last on the box's lower edge.
            for (int i = 1; i <= kRemarkLines; ++i)
                p.drawLine(QPointF(r.left(), r.top() + ruled * i),
                           QPointF(r.right(), r.top() + ruled * i));
        }))
        return false;
    for (qsizetype row = 0; row < signatureRows; ++row) {
        // Two roles share a row; with an odd number the last row holds one, in the left column.
        const QStringList roles = frame_.signatures.mid(row * 2, 2);
        if (!box(signature, [&](QPainter& p, const QRectF& r) {
                const double column = r.width() / 2;
                for (qsizetype i = 0; i < roles.size(); ++i) {
                    const double x = r.left() + column * i;
                    // The line lies 12 mm down, which leaves that much room to sign and puts the
                    // role beneath it inside the box. It ends 10 mm before the next column so that
                    // neighbouring lines stay apart.
                    const double lineY = r.top() + MmToPixels(kSignatureMm - 2);
                    p.setPen(QPen(Qt::black, 2));
                    p.drawLine(QPointF(x, lineY), QPointF(x + column - MmToPixels(10), lineY));
                    p.setFont(body);
                    p.drawText(QRectF(x, lineY + bm.height() * 0.2, column, bm.height()),
                               Qt::AlignLeft,
                               roles.at(i) + QStringLiteral(": name, date, signature"));
                }
            }))
            return false;
    }
    return true;
}

bool ReportPages::finish()
{
    // An inactive painter means begin() failed, so there is no page to finish.
    if (painter_ && !painter_->isActive())
        return false;
    if (!open())  // a body that placed nothing still gets its page
        return false;
    close();
    return !painter_ || painter_->end();
}

QByteArray RenderReportPdf(const ReportFrame& frame, const ReportBody& body, QPainter* painter)
{
    // First the pages are counted, then drawn with their numbers.
    int pages = 0;
    {
        QByteArray scratch;
        QBuffer buffer(&scratch);
        if (!buffer.open(QIODevice::WriteOnly))
            return QByteArray();
        QPdfWriter pdf(&buffer);
        SetUpWriter(pdf, frame);
        // No painter and a page total of 0: the total is only read by the footer, which this pass
        // does not draw.
        ReportPages counting(frame, pdf, nullptr, 0);
        if (!counting.begin() || !body(counting) || !counting.closing() || !counting.finish())
            return QByteArray();
        pages = counting.page_;
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return QByteArray();
    bool ok = false;
    {
        QPdfWriter pdf(&buffer);
        SetUpWriter(pdf, frame);
        // Declared after the writer so that it is destroyed before it; a painter must not outlive
        // the device it paints on.
        QPainter own;
        ReportPages drawing(frame, pdf, painter ? painter : &own, pages);
        ok = drawing.begin();
        ok = ok && body(drawing) && drawing.closing();
        // finish() stands left of the && on purpose: it runs even when the body has failed, so
        // that a painter handed in by the caller can be ended before the writer goes away.
        ok = drawing.finish() && ok;
        // The two passes lay out alike; a count that differs would number the pages wrongly.
        ok = ok && drawing.page_ == pages;
    }
    return ok ? bytes : QByteArray();
}

}  // namespace vek
