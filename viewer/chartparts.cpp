#include "viewer/chartparts.h"

#include "core/datetimeformat.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace vek {

QVector<double> PointLabelTicker::createTickVector(double, const QCPRange& range)
{
    format_ = LongTimeFormat();
    const QList<double>& keys = *keys_;
    const auto first = std::lower_bound(keys.cbegin(), keys.cend(), range.lower);
    const auto last = std::upper_bound(first, keys.cend(), range.upper);
    const qsizetype wanted = qMax(1, tickCount());
    const qsizetype step = qMax<qsizetype>(1, ((last - first) + wanted - 1) / wanted);
    // Those in the range and one beyond either end, which is all the axis keeps.
    const qsizetype from = qMax<qsizetype>(0, ((first - keys.cbegin()) / step - 1) * step);
    const qsizetype to = qMin<qsizetype>(keys.size() - 1, (last - keys.cbegin()) + step);
    // Keys need not lie evenly (a session may pause): a label closer to the last one kept
    // than a label's width would overlap it and is left out.
    const double perPixel = axisPixels_ > 0 ? range.size() / axisPixels_ : 0.0;
    QVector<double> ticks;
    for (qsizetype i = from; i <= to; i += step) {
        const double key = keys.at(i);
        if (!ticks.isEmpty() && perPixel > 0 && (key - ticks.last()) / perPixel < labelPixels_)
            continue;
        ticks.append(key);
    }
    return ticks;
}

QString PointLabelTicker::getTickLabel(double tick, const QLocale&, QChar, int)
{
    // Keys are whole seconds from the session's start.
    return start_->addSecs(qint64(tick) - start_->toSecsSinceEpoch()).toString(format_);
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
    if (!rect_)
        return;
    const QCPAxis* axis = rect_->axis(QCPAxis::atLeft);
    const QVector<double> ticks = axis->tickVector();
    // First band 92 % transparent, second clear.
    const QColor band(128, 128, 128, int(255 * 0.08));
    const QRect area = rect_->rect();
    for (int i = 0; i + 1 < ticks.size(); i += 2) {
        const double y1 = axis->coordToPixel(ticks[i]);
        const double y2 = axis->coordToPixel(ticks[i + 1]);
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
