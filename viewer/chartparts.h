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

// The time axis shows the points' own labels ("hh:nn:ss"); when they are too many for the axis'
// width, every n-th one, counted from the first point so that labels do not jump while panning.
// It reads the chart's keys (ascending) and makes only the labels the axis shows.
class PointLabelTicker : public QCPAxisTicker {
public:
    PointLabelTicker(const QList<double>* keys, const QDateTime* start) : keys_(keys), start_(start)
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
