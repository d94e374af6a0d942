#pragma once
// The session chart's drawing parts: the time axis' ticker, the shaded grid bands of a lane and
// the reading cursor's line.
#include "viewer/chart.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <qcustomplot.h>

namespace vek {

// The charts' font in pixels throughout, so that a printed page scales every text with the
// chart.
QFont ChartFont(int pixels, bool bold = false);
// The contrast of a colour against white, as the web's accessibility rules measure it: 1 (white)
// to 21 (black).
double ContrastOnWhite(const QColor& color);
// The colour darkened, its hue kept, until a text in it reads on white paper (a contrast of at
// least 4.5); a dark enough colour as it is.
QColor ReadableOnWhite(const QColor& color);

// Steps of the time axis' labels, in minutes: round minutes of the clock (1, 2, 5, 10, 15, 30,
// 60), then hours that divide a day, then whole days. The smallest step whose labels lie at
// least minGapPixels apart at that many seconds per pixel.
int TimeLabelStepMinutes(double secondsPerPixel, int minGapPixels);
// The keys (seconds since the epoch, whole minutes of the zone-free clock) of the labels inside
// range and within [first, last]: every clock minute that is a multiple of the step, counted
// from midnight, so that labels stay on the same minutes while panning.
QVector<double> RoundMinuteTicks(const QCPRange& range, double first, double last, int stepMinutes);

// The time axis: labels on round minutes ("hh:nn:ss"), as many as the axis' width has room for,
// within the span of the plotted points.
class RoundMinuteTicker : public QCPAxisTicker {
public:
    RoundMinuteTicker(const QList<double>* keys, const QDateTime* start)
        : keys_(keys), start_(start)
    {
    }

    // The axis' width and the room one label needs, both in pixels.
    void setSpacing(int axisPixels, int labelPixels)
    {
        axisPixels_ = axisPixels;
        labelPixels_ = labelPixels;
    }

    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar,
                         int precision) override;

protected:
    int getSubTickCount(double) override { return 0; }
    QVector<double> createTickVector(double tickStep, const QCPRange& range) override;

private:
    const QList<double>* keys_;
    const QDateTime* start_;
    QString format_;
    int axisPixels_ = 0;
    int labelPixels_ = 0;
};

// The zoom rectangle: only time zooms, so it is drawn as a band of the chosen times across
// every lane.
class TimeBandRect : public QCPSelectionRect {
public:
    TimeBandRect(QCustomPlot* plot, const QList<LaneAxis>* lanes);

protected:
    void draw(QCPPainter* painter) override;

private:
    const QList<LaneAxis>* lanes_;
};

// Lightly shades every other band between the grid lines of a lane's vertical axis.
class GridBands : public QCPLayerable {
public:
    explicit GridBands(QCPAxisRect* rect);

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override { return rect_ ? rect_->rect() : QRect(); }
    void draw(QCPPainter* painter) override;

private:
    QPointer<QCPAxisRect> rect_;
};

// The reading cursor: one vertical line through every lane, drawn on the overlay layer so that
// moving it repaints nothing else.
class CursorLine : public QCPLayerable {
public:
    explicit CursorLine(QCustomPlot* plot) : QCPLayerable(plot, QStringLiteral("overlay")) {}
    void place(QCPAxis* timeAxis, const QList<LaneAxis>& lanes, double key)
    {
        timeAxis_ = timeAxis;
        lanes_ = lanes;
        key_ = key;
        shown_ = true;
    }
    void hide() { shown_ = false; }
    bool shown() const { return shown_; }
    double key() const { return key_; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    void draw(QCPPainter* painter) override;

private:
    QPointer<QCPAxis> timeAxis_;
    QList<LaneAxis> lanes_;
    double key_ = 0;
    bool shown_ = false;
};

}  // namespace vek
