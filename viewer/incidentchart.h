#pragma once
// The incident chart: every wearer's pressure on one clock, a line per wearer named in the
// legend, a marker at each alarm's first minute (a taller one at the evacuation call and its
// confirmation), and a cursor that reads every wearer at its time.
#include "datalog/incident.h"
#include "datalog/units.h"

#include <QColor>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <qcustomplot.h>

namespace vek {

class IncidentChart : public QCustomPlot {
    Q_OBJECT
public:
    explicit IncidentChart(QWidget* parent = nullptr);

    void setIncident(const Incident& incident, Units units);
    const Incident& incident() const { return incident_; }
    // A wearer's line colour, told apart on screen and on white paper.
    static QColor wearerColor(int wearer);
    // The legend's names, one per wearer in the incident's order.
    QStringList legendNames() const;
    // Key of a clock time (seconds since the epoch of the zone-free clock).
    static double keyOf(const QDateTime& time);

    // The cursor at a widget x position: a vertical line there and the reading of every wearer
    // at that minute ("14:52  MILLER ANNA 2,400 psi, ..."); empty and no line off the plot or
    // with nothing plotted.
    QString showCursorAt(int x);
    // The same at a clock time.
    QString showCursorAtTime(const QDateTime& time);
    void hideCursor();

    // The reading of every wearer at a time: a wearer outside their session reads "-".
    QStringList readingsAt(const QDateTime& time) const;

signals:
    void cursorMoved(const QString& reading);

protected:
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Incident incident_;
    Units units_ = Units::PsiF;
    QCPItemStraightLine* cursor_ = nullptr;
};

}  // namespace vek
