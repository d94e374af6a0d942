/*
 * Works out where the session chart's time labels go and paints the marks over and under its
 * lanes. For a set of ticks, the ticker turns the visible range and the axis width into a step,
 * the step into keys and the keys into clock labels. It reads the plotted keys and the start
 * through pointers, so both must outlive it. The zoom band, grid bands and cursor take their
 * extents from the lane rectangles at draw time, and so follow a changed layout.
 */
#include "viewer/chartparts.h"

#include "core/datetimeformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

QFont ChartFont(int pixels, bool bold)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPixelSize(pixels);
    f.setBold(bold);
    return f;
}

namespace {

// Undoes the sRGB curve, because luminance is a weighted sum of linear light, not of stored
// channel values.
double Linear(double channel)
{
    return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

}  // namespace

double ContrastOnWhite(const QColor& color)
{
    const double luminance = 0.2126 * Linear(color.redF()) + 0.7152 * Linear(color.greenF())
                             + 0.0722 * Linear(color.blueF());
    return 1.05 / (luminance + 0.05);
}

QColor ReadableOnWhite(const QColor& color)
{
    constexpr double kReadable = 4.5;
    QColor c = color;
    // Each step takes 5 % off every channel, which keeps their proportions. A grey of 0.5 has a
    // contrast of about 3.98, then 4.35, then 4.74, and stops after two steps. Black reaches 21,
    // so the loop ends.
    while (ContrastOnWhite(c) < kReadable)
        c = QColor::fromRgbF(c.redF() * 0.95f, c.greenF() * 0.95f, c.blueF() * 0.95f);
    return c;
}

int TimeLabelStepMinutes(double secondsPerPixel, int minGapPixels)
{
    static constexpr int kSteps[] = {1,   2,   5,   10,  15,   30,   60,  120,
                                     180, 240, 360, 720, 1440, 2880, 4320};
    // At 4.5 seconds per pixel and a gap of 160 pixels, 12 minutes are wanted. The steps ascend,
    // so the first that is large enough, 15, is the smallest that fits.
    const double wanted = secondsPerPixel * qMax(1, minGapPixels) / 60.0;  // minutes
    for (int step : kSteps)
        if (step >= wanted)
            return step;
    // Sessions of weeks: whole weeks, doubled until they fit.
    int days = 7;
    while (days * 1440.0 < wanted && days < (1 << 20))
        days *= 2;
    return days * 1440;
}

QVector<double> RoundMinuteTicks(const QCPRange& range, double first, double last, int stepMinutes)
{
    QVector<double> ticks;
    const double from = qMax(range.lower, first), to = qMin(range.upper, last);
    if (stepMinutes < 1 || from > to)
        return ticks;
    const double step = stepMinutes * 60.0;
    // Rounds up to the first multiple of the step at or after from: with 5 minutes (300 s) and
    // from = 1000, the first key is 1200.
    for (double key = std::ceil(from / step) * step; key <= to; key += step)
        ticks.append(key);
    return ticks;
}

QVector<double> RoundMinuteTicker::createTickVector(double, const QCPRange& range)
{
    // Fetched with each new set of ticks, before getTickLabel formats them, so a changed time
    // format shows at the next replot.
    format_ = LongTimeFormat();
    const QList<double>& keys = *keys_;
    if (keys.isEmpty() || axisPixels_ <= 0)
        return {};
    // Labels a label's width apart, and no more of them than the tick count asks for.
    const int gap = qMax(labelPixels_, axisPixels_ / qMax(1, tickCount()));
    const int step = TimeLabelStepMinutes(range.size() / axisPixels_, gap);
    return RoundMinuteTicks(range, keys.first(), keys.last(), step);
}

QString RoundMinuteTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    // Keys are whole seconds from the session's start.
    return start_->addSecs(qint64(tick) - start_->toSecsSinceEpoch()).toString(format_);
}

TimeBandRect::TimeBandRect(QCustomPlot* plot, const QList<LaneAxis>* lanes)
    : QCPSelectionRect(plot), lanes_(lanes)
{
    setLayer(QStringLiteral("overlay"));
    setPen(QPen(QColor(60, 90, 160), 1, Qt::DashLine));
    setBrush(QColor(60, 90, 160, 40));
}

void TimeBandRect::draw(QCPPainter* painter)
{
    if (!mActive)
        return;
    // The extremes are swapped on purpose: if no lane has a rectangle, top stays above bottom and
    // the dragged rectangle's own height is used.
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    for (const LaneAxis& lane : *lanes_) {
        if (!lane.rect)
            continue;
        top = qMin(top, lane.rect->top());
        bottom = qMax(bottom, lane.rect->bottom());
    }
    if (top > bottom) {
        top = mRect.top();
        bottom = mRect.bottom();
    }
    // A drag to the left gives a negative width; normalized() puts the edges in order.
    const QRect band = mRect.normalized();
    painter->setPen(mPen);
    painter->setBrush(mBrush);
    painter->drawRect(QRect(band.left(), top, band.width(), bottom - top));
}

GridBands::GridBands(QCPAxisRect* rect)
    : QCPLayerable(rect->parentPlot(), QStringLiteral("background")), rect_(rect)
{
}

void GridBands::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    applyAntialiasingHint(painter, false, QCP::aeGrid);
}

void GridBands::draw(QCPPainter* painter)
{
    // The guarded pointer turns null once the axis rectangle is deleted.
    if (!rect_)
        return;
    const QCPAxis* axis = rect_->axis(QCPAxis::atLeft);
    const QVector<double> ticks = axis->tickVector();
    // First band 92 % transparent, second clear.
    const QColor band(128, 128, 128, int(255 * 0.08));
    const QRect area = rect_->rect();
    // Steps by two to leave every second band clear: ticks 0, 500, 1000, 1500 shade 0 to 500 and
    // 1000 to 1500.
    for (int i = 0; i + 1 < ticks.size(); i += 2) {
        const double y1 = axis->coordToPixel(ticks[i]);
        const double y2 = axis->coordToPixel(ticks[i + 1]);
        // Pixels count downwards while values rise, so the upper tick has the smaller y; the
        // minimum and the absolute difference keep the height positive.
        painter->fillRect(QRectF(area.left(), qMin(y1, y2), area.width(), std::abs(y2 - y1)), band);
    }
}

void CursorLine::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

void CursorLine::draw(QCPPainter* painter)
{
    if (!shown_ || !timeAxis_ || lanes_.isEmpty())
        return;
    int top = std::numeric_limits<int>::max(), bottom = std::numeric_limits<int>::min();
    for (const LaneAxis& lane : lanes_) {
        if (!lane.rect)
            continue;
        top = qMin(top, lane.rect->top());
        bottom = qMax(bottom, lane.rect->bottom());
    }
    if (top > bottom)
        return;
    const double x = timeAxis_->coordToPixel(key_);
    painter->setPen(QPen(QColor(90, 90, 90), 1, Qt::DashLine));
    painter->drawLine(QLineF(x, top, x, bottom));
}

}  // namespace vek
