/*
 * Plots the pressure curves of an incident's wearers on a shared clock axis, marks their alarms,
 * and moves a cursor that reports the readings at one minute. setIncident keeps a copy of the
 * incident and rebuilds graphs and marks; the cursor methods later read from that copy, not from
 * the plotted data. Mouse movement goes through showCursorAt, which turns a pixel into a minute,
 * to showCursorAtTime, which draws the line and emits the text. Leaving the widget or the plot's
 * width hides the line and emits an empty text.
 */
#include "viewer/incidentchart.h"

#include "datalog/units.h"
#include "viewer/chartparts.h"

#include <QMouseEvent>
#include <QSharedPointer>
#include <cmath>
#include <limits>

namespace vek {

namespace {

// Dark enough for white paper, apart from each other in hue.
const QColor kWearerColors[] = {QColor(0, 90, 181),   QColor(200, 30, 30), QColor(0, 130, 60),
                                QColor(150, 60, 170), QColor(210, 110, 0), QColor(0, 140, 150),
                                QColor(120, 80, 40),  QColor(90, 90, 90)};

// The sample at a minute of the session, or the latest before it within a minute.
const MinuteSample* SampleAt(const IncidentWearer& w, const QDateTime& time)
{
    if (!w.start || time < *w.start || time >= w.end())
        return nullptr;
    // Whole minutes since the start: from 14:00:00, a time of 14:05:30 gives 330 / 60 = 5. A
    // sample at minute 5 wins, one at minute 4 stands in for it, and with no sample at either the
    // result is null. The early break needs the samples in ascending minute order.
    const qint64 minute = w.start->secsTo(time) / 60;
    const MinuteSample* found = nullptr;
    for (const MinuteSample& m : w.session.samples) {
        if (m.minute > minute)
            break;
        if (m.minute >= minute - 1)
            found = &m;
    }
    return found;
}

bool IsEvacuation(const QString& alarmName)
{
    return alarmName == SessionAlarmTitle(SessionAlarm::Evacuation)
           || alarmName == SessionAlarmTitle(SessionAlarm::EvacuationConfirmed);
}

}  // namespace

IncidentChart::IncidentChart(QWidget* parent) : QCustomPlot(parent)
{
    QSharedPointer<QCPAxisTickerDateTime> ticker(new QCPAxisTickerDateTime);
    ticker->setDateTimeFormat(QStringLiteral("hh:mm"));
    // Shows the keys without shifting them to the local zone; showCursorAt builds its times in UTC
    // to match.
    ticker->setTimeZone(QTimeZone::utc());
    xAxis->setTicker(ticker);
    xAxis->setLabel(tr("Time"));
    legend->setVisible(true);
    setFont(ChartFont(12));
    legend->setFont(ChartFont(12));
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(ChartFont(12));
        axis->setLabelFont(ChartFont(12));
    }
    axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
    cursor_ = new QCPItemStraightLine(this);
    cursor_->setPen(QPen(Qt::black, 1, Qt::DashLine));
    cursor_->setVisible(false);
    setMouseTracking(true);
    setMinimumHeight(220);
}

double IncidentChart::keyOf(const QDateTime& time)
{
    return double(time.toSecsSinceEpoch());
}

QColor IncidentChart::wearerColor(int wearer)
{
    // Wraps after eight colours: wearer 8 gets the colour of wearer 0. The index must not be
    // negative.
    return kWearerColors[wearer % int(std::size(kWearerColors))];
}

void IncidentChart::setIncident(const Incident& incident, Units units)
{
    incident_ = incident;
    units_ = units;
    clearGraphs();
    clearItems();
    // clearItems has just deleted the old cursor along with the alarm marks, so cursor_ must point
    // to a new line before anything uses it.
    cursor_ = new QCPItemStraightLine(this);
    cursor_->setPen(QPen(Qt::black, 1, Qt::DashLine));
    cursor_->setVisible(false);
    yAxis->setLabel(tr("Pressure (%1)").arg(PressureUnit(units)));
    // The extremes start crossed, so first <= last further down holds only if at least one sample
    // was plotted.
    double first = std::numeric_limits<double>::max(), last = std::numeric_limits<double>::lowest();
    double top = units == Units::BarC ? PsiToBar(4500) : 4500;
    for (int i = 0; i < incident.wearers.size(); ++i) {
        const IncidentWearer& w = incident.wearers.at(i);
        // Added even for a wearer without a start, so graph numbers and legend names keep step
        // with the incident's wearers.
        QCPGraph* g = addGraph();
        g->setName(w.label());
        g->setPen(QPen(wearerColor(i), 2));
        if (!w.start)
            continue;
        QVector<double> keys, values;
        for (const MinuteSample& m : w.session.samples) {
            const double value = units == Units::BarC ? PsiToBar(m.pressurePsi) : m.pressurePsi;
            keys << keyOf(w.timeAt(m.minute));
            values << value;
            top = std::max(top, value);
        }
        g->setData(keys, values, true);
        if (!keys.isEmpty()) {
            first = std::min(first, keys.first());
            last = std::max(last, keys.last());
        }
        // Alarms: a short tick above the line at the alarm's first minute; the evacuation call
        // and its confirmation stand taller and are labelled.
        for (const IncidentAlarm& a : w.alarms()) {
            const MinuteSample* at = SampleAt(w, a.time);
            const double y =
                at ? (units == Units::BarC ? PsiToBar(at->pressurePsi) : at->pressurePsi) : 0.0;
            const bool evacuation = IsEvacuation(a.name);
            auto* mark = new QCPItemLine(this);
            mark->start->setCoords(keyOf(a.time), y);
            // Heights are shares of the highest value so far: with top at 4500 psi, a plain tick
            // is 225 long and an evacuation tick 540.
            mark->end->setCoords(keyOf(a.time), y + top * (evacuation ? 0.12 : 0.05));
            mark->setPen(QPen(wearerColor(i), evacuation ? 3 : 2));
            if (evacuation) {
                auto* label = new QCPItemText(this);
                label->position->setCoords(keyOf(a.time), y + top * 0.12);
                label->setPositionAlignment(Qt::AlignBottom | Qt::AlignHCenter);
                label->setText(a.name == SessionAlarmTitle(SessionAlarm::Evacuation) ? tr("Evac.")
                                                                                     : tr("Conf."));
                label->setColor(wearerColor(i));
                label->setFont(ChartFont(11, true));
            }
        }
    }
    // The axis spans at least ten minutes plus one on either side: samples from 14:00 to 14:03
    // give 13:59 to 14:11.
    if (first <= last)
        xAxis->setRange(first - 60, std::max(last, first + 600) + 60);
    yAxis->setRange(0, top * 1.15);
    replot();
}

QStringList IncidentChart::legendNames() const
{
    QStringList names;
    for (int i = 0; i < graphCount(); ++i)
        names << graph(i)->name();
    return names;
}

QStringList IncidentChart::readingsAt(const QDateTime& time) const
{
    QStringList out;
    for (const IncidentWearer& w : incident_.wearers) {
        const MinuteSample* m = SampleAt(w, time);
        out << w.label() + QStringLiteral(" ")
                   + (m ? PressureText(m->pressurePsi, units_) : QStringLiteral("-"));
    }
    return out;
}

QString IncidentChart::showCursorAtTime(const QDateTime& time)
{
    if (incident_.wearers.isEmpty() || !time.isValid()) {
        hideCursor();
        return QString();
    }
    // The cursor stands on whole minutes, as the samples do.
    const QDateTime minute = time.addSecs(-(time.time().second()));
    // Two points with the same key define the line; it runs on past both, so their heights don't
    // matter as long as they differ.
    cursor_->point1->setCoords(keyOf(minute), 0);
    cursor_->point2->setCoords(keyOf(minute), 1);
    cursor_->setVisible(true);
    replot(QCustomPlot::rpQueuedReplot);
    const QString reading = minute.toString(QStringLiteral("hh:mm")) + QStringLiteral("  ")
                            + readingsAt(minute).join(QStringLiteral(", "));
    emit cursorMoved(reading);
    return reading;
}

QString IncidentChart::showCursorAt(int x)
{
    const QRect plot = axisRect()->rect();
    if (x < plot.left() || x > plot.right()) {
        hideCursor();
        return QString();
    }
    // Rounds to the nearest minute: a key of 100 becomes 120.
    const double key = std::round(xAxis->pixelToCoord(x) / 60.0) * 60.0;
    return showCursorAtTime(QDateTime::fromSecsSinceEpoch(qint64(key), QTimeZone::utc()));
}

void IncidentChart::hideCursor()
{
    if (cursor_->visible()) {
        cursor_->setVisible(false);
        replot(QCustomPlot::rpQueuedReplot);
    }
    // Emitted even if the line was already hidden, so a listener gets an empty text each time.
    emit cursorMoved(QString());
}

void IncidentChart::mouseMoveEvent(QMouseEvent* event)
{
    showCursorAt(int(event->position().x()));
    QCustomPlot::mouseMoveEvent(event);
}

void IncidentChart::leaveEvent(QEvent* event)
{
    hideCursor();
    QCustomPlot::leaveEvent(event);
}

}  // namespace vek
