/*
 * Paints each alarm run of the plotted session as a translucent block on the plot's background
 * layer. setRuns and setLane only store what to draw; draw maps minutes and flag numbers to pixels
 * through the lane's axes each time it runs, so zoom and pan need no work here.
 */
#include "viewer/alarmshading.h"

#include "viewer/chart.h"

namespace vek {

AlarmShading::AlarmShading(QCustomPlot* plot) : QCPLayerable(plot, QStringLiteral("background"))
{
}

void AlarmShading::setRuns(const QList<AlarmRun>& runs, double startKey)
{
    runs_ = runs;
    startKey_ = startKey;
}

void AlarmShading::applyDefaultAntialiasingHint(QCPPainter* painter) const
{
    painter->setAntialiasing(false);
}

QRect AlarmShading::clipRect() const
{
    return rect_ ? rect_->rect() : QRect();
}

void AlarmShading::draw(QCPPainter* painter)
{
    if (!rect_ || runs_.isEmpty())
        return;
    const QCPAxis* x = rect_->axis(QCPAxis::atBottom);
    const QCPAxis* y = rect_->axis(QCPAxis::atLeft);
    for (const AlarmRun& r : runs_) {
        const int flag = SessionAlarmFlag(r.alarm);
        const double lane = flag + 1;  // the flag's lane height, as the series draws it
        // Half a minute on either side: a one-minute alarm still shows as a block.
        const double left = x->coordToPixel(startKey_ + (double(r.firstMinute) - 0.5) * 60.0);
        // Minutes 10 to 12 cover 570 to 750 seconds after startKey_: 9.5 * 60 to 12.5 * 60.
        const double right = x->coordToPixel(startKey_ + (double(r.lastMinute) + 0.5) * 60.0);
        const double top = y->coordToPixel(lane + 0.45);
        const double bottom = y->coordToPixel(lane - 0.45);
        // Series numbers start at 1 and the first two are not flags, so flag 0 takes colour 3.
        QColor fill = SessionChart::seriesColor(flag + 3);
        fill.setAlpha(70);
        QColor edge = fill;
        edge.setAlpha(160);
        painter->setPen(QPen(edge, 1));
        painter->setBrush(fill);
        painter->drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
    }
}

}  // namespace vek
