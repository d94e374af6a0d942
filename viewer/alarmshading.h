#pragma once
// Shading of each alarm run in its lane of the chart, from the first to the last minute of the
// run, so that a glance shows when an alarm came and how long it lasted.
#include "datalog/sessionstats.h"

#include <QList>
#include <QPointer>
#include <qcustomplot.h>

namespace vek {

class AlarmShading : public QCPLayerable {
public:
    explicit AlarmShading(QCustomPlot* plot);
    // The flag lane's axes the runs are drawn in.
    void setLane(QCPAxisRect* flagLane) { rect_ = flagLane; }
    // Runs of the plotted session; startKey is the key of its minute 0.
    void setRuns(const QList<AlarmRun>& runs, double startKey);
    void clear() { runs_.clear(); }
    const QList<AlarmRun>& runs() const { return runs_; }

protected:
    void applyDefaultAntialiasingHint(QCPPainter* painter) const override;
    QRect clipRect() const override;
    void draw(QCPPainter* painter) override;

private:
    QPointer<QCPAxisRect> rect_;
    QList<AlarmRun> runs_;
    double startKey_ = 0;
};

}  // namespace vek
