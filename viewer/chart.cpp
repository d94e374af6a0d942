/*
 * Draws a session as nine graphs in stacked lanes that share one time range, and handles zoom,
 * pan, the cursor line and the menu. plotSession turns the samples into points keyed by seconds
 * since the epoch and keeps keys_, samples_ and sampleOrder_ parallel for the cursor's reading.
 * Wheel, drag and reset all end in syncTimeRange, which clamps the range to the session and writes
 * it to each lane. setupChartAxes builds the lanes anew and moves the graphs onto them; it reads
 * the units and series names at that moment, so setUnits has to come before it.
 */
#include "viewer/chart.h"

#include "core/datetimeformat.h"
#include "core/textroutines.h"
#include "viewer/alarmshading.h"
#include "viewer/chartparts.h"

#include <numeric>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetrics>
#include <QRegularExpression>
#include <QKeyEvent>
#include <QMenu>
#include <QToolTip>
#include <algorithm>
#include <QResizeEvent>
#include <cmath>
#include <functional>
#include <limits>

namespace vek {

namespace {

// Indexed by series number minus one, in the order of SampleValues: two measured values, then the
// flags. The colours below follow the same order.
const char* const kSeriesTitles[SessionChart::kSeriesCount] = {
    "Pressure psi",         "Temperature \u00B0F", "Radio Link",
    "Evacuation confirmed", "Evacuation",          "Low Battery Alarm",
    "Temperature Alarm",    "Manual Alarm",        "Motion Alarm"};

// Series5 has no colour of its own; green is the first free colour of the usual chart palette.
const QColor kSeriesColors[SessionChart::kSeriesCount] = {
    QColor(0, 0, 255),    QColor(0, 0, 0),   QColor(207, 182, 78),
    QColor(128, 0, 0),    QColor(0, 128, 0), QColor(128, 0, 128),
    QColor(182, 99, 105), QColor(0, 0, 128), QColor(255, 0, 0)};

double TimeKey(const QDateTime& t)
{
    return double(t.toSecsSinceEpoch());
}

}  // namespace

// A set flag becomes its lane height and a cleared one NaN, at which QCustomPlot breaks the line,
// so the graph shows a gap and not a drop to zero. Flag 2, when set, lands in v[4] as 3.
// AlarmShading::draw uses the same height of flag + 1, so the two have to change together.
std::array<double, 9> SampleValues(const MinuteSample& sample)
{
    const double null = std::numeric_limits<double>::quiet_NaN();
    std::array<double, 9> v{};
    v[0] = sample.pressurePsi;
    v[1] = sample.temperatureF;
    for (int i = 0; i < kMinuteFlagCount; ++i)
        v[i + 2] = MinuteFlag(sample, i) ? double(i + 1) : null;
    return v;
}

SessionChart::SessionChart(QWidget* parent) : QCustomPlot(parent)
{
    setObjectName(QStringLiteral("Chart1"));
    setBackground(Qt::white);
    setFont(ChartFont(11));
    // Wheel zooms; a left drag draws a zoom rectangle; the other drags pan (mousePressEvent).
    setInteractions(QCP::iRangeZoom);
    setSelectionRectMode(QCP::srmZoom);
    setSelectionRect(new TimeBandRect(this, &lanes_));
    // The ticker gets the addresses of keys_ and start_, which clearSeries and plotSession refill
    // in place; these members must not be replaced by objects of shorter life.
    timeTicker_ = QSharedPointer<RoundMinuteTicker>::create(&keys_, &start_);
    // A wide line through thousands of points, stroked as one polyline, keeps the raster engine
    // busy for most of a second; stroked segment by segment it takes milliseconds.
    setPlottingHint(QCP::phFastPolylines, true);
    active_.fill(true);

    // The default axis rect only hosts the series until the lanes are set up.
    QCPAxisRect* initial = axisRect();
    // By default the legend belongs to the axis rect's inset layout. It is taken out first,
    // because setupChartAxes later deletes this rect with all it holds.
    initial->insetLayout()->take(legend);
    plotLayout()->take(initial);
    // Drops the row and column left empty by the take, so that the title and the body can use rows
    // 0 and 1.
    plotLayout()->simplify();

    title_ = new QCPTextElement(this, QString(), ChartFont(16, true));
    title_->setTextColor(Qt::black);
    title_->setTextFlags(Qt::AlignLeft | Qt::AlignVCenter);
    title_->setMargins(QMargins(8, 4, 8, 2));
    plotLayout()->addElement(0, 0, title_);
    // QCustomPlot accepts only stretch factors above zero, so a tiny one stands for none: the
    // title keeps to the height it needs and the body gets the rest.
    plotLayout()->setRowStretchFactor(0, 0.001);

    body_ = new QCPLayoutGrid;
    plotLayout()->addElement(1, 0, body_);
    lanesGrid_ = new QCPLayoutGrid;
    body_->addElement(0, 0, lanesGrid_);
    lanesGrid_->addElement(0, 0, initial);

    auto* legendColumn = new QCPLayoutGrid;
    body_->addElement(0, 1, legendColumn);
    body_->setColumnStretchFactor(1, 0.001);
    legendColumn->addElement(0, 0, legend);
    // An empty element takes up the spare height, which keeps the legend box small and at the top
    // of its column.
    legendColumn->addElement(1, 0, new QCPLayoutElement(this));
    legendColumn->setRowStretchFactor(0, 0.001);
    legend->setVisible(true);
    legend->setFont(ChartFont(11));
    legend->setBorderPen(QPen(QColor(160, 160, 160)));
    legend->setMargins(QMargins(6, 4, 6, 4));
    legendColumn->setMargins(QMargins(4, 8, 4, 0));

    for (int i = 0; i < kSeriesCount; ++i) {
        QCPGraph* g = addGraph(initial->axis(QCPAxis::atBottom), initial->axis(QCPAxis::atLeft));
        g->setObjectName(QStringLiteral("Series%1").arg(i + 1));
        g->setName(seriesTitle(i + 1));
        const QColor color = seriesColor(i + 1);
        g->setPen(QPen(color, i < 2 ? 3 : 5));
        g->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssSquare, QPen(color, 1), QBrush(color),
                                           i < 2 ? 6 : 8));
        g->setLineStyle(QCPGraph::lsLine);
        series_[i] = g;
        // addGraph has already put the graph into the legend, as QCustomPlot does by default, so
        // its item can be coloured here.
        if (QCPPlottableLegendItem* item = legend->itemWithPlottable(g))
            item->setTextColor(color);
    }
    shading_ = new AlarmShading(this);
    // Has to follow the graphs and the shading, since it assigns both to the new lanes. It also
    // deletes the first axis rect, together with the grid that holds it.
    setupChartAxes(true);
    connect(this, &QCustomPlot::beforeReplot, this, &SessionChart::updateTickDensity);
    cursor_ = new CursorLine(this);
    setMouseTracking(true);
    // Reached by Tab as well, so that Home and the context menu key work without a mouse.
    setFocusPolicy(Qt::StrongFocus);
}

SessionChart::~SessionChart() = default;

// Numbers run from 1 to kSeriesCount, here and in seriesColor; the caller has to keep to that
// range, as the number indexes the table directly.
QString SessionChart::seriesTitle(int number)
{
    return QString::fromUtf8(kSeriesTitles[number - 1]);
}

QColor SessionChart::seriesColor(int number)
{
    return kSeriesColors[number - 1];
}

// Hiding a series leaves its points in the graph, so extent and valueCount give the same results
// for it. Calling this twice with the same value adds no second legend item.
void SessionChart::setSeriesActive(int number, bool active)
{
    QCPGraph* g = series(number);
    active_[number - 1] = active;
    g->setVisible(active);
    if (active) {
        if (!legend->hasItemWithPlottable(g)) {
            g->addToLegend();
            // Keep the legend in series order.
            QList<QCPGraph*> order;
            for (QCPGraph* s : series_)
                if (legend->hasItemWithPlottable(s))
                    order.append(s);
            // addToLegend appends at the end: with series 2 and 3 listed, bringing back series 1
            // would give 2, 3, 1. So all listed graphs are taken out and added again in the order
            // of series_.
            for (QCPGraph* s : order)
                s->removeFromLegend();
            for (QCPGraph* s : order)
                s->addToLegend();
        }
        // Items that were added again start with the legend's own text colour, so each one is
        // given its series colour anew.
        for (int i = 0; i < kSeriesCount; ++i)
            if (QCPPlottableLegendItem* item = legend->itemWithPlottable(series_[i]))
                item->setTextColor(seriesColor(i + 1));
    } else {
        g->removeFromLegend();
    }
}

bool SessionChart::seriesActive(int number) const
{
    return active_[number - 1];
}

void SessionChart::setTitle(const QStringList& lines)
{
    titleLines_ = lines;
    title_->setText(lines.join(QLatin1Char('\n')));
}

void SessionChart::appendTitleLine(const QString& line)
{
    setTitle(titleLines_ + QStringList{line});
}

// Changes the names and the unit of the cursor's reading, while the plotted values stay in psi and
// °F. Axis labels and ticks are set in createLaneRect, so they follow only when setupChartAxes
// runs afterwards.
void SessionChart::setUnits(Units units)
{
    units_ = units;
    series_[0]->setName(QStringLiteral("Pressure ") + PressureUnit(units));
    series_[1]->setName(QStringLiteral("Temperature ") + TemperatureUnit(units));
}

const QList<AlarmRun>& SessionChart::shadedRuns() const
{
    return shading_->runs();
}

// Empties the graphs and the arrays together, because showCursorAt uses one index across them.
// timeLeft_ is emptied too and plotSession does not refill it, so whatever sets it has to do so
// after plotting.
void SessionChart::clearSeries()
{
    shading_->clear();
    for (QCPGraph* g : series_)
        g->data()->clear();
    keys_.clear();
    samples_.clear();
    sampleOrder_.clear();
    timeLeft_.clear();
    start_ = QDateTime();
    if (cursor_)
        cursor_->hide();
}

// Fills the graphs, the lookup arrays and the shading from one session. It neither changes the
// visible time range nor calls replot; undoZoom is what fits the range to the new session. An
// empty session leaves empty graphs, for which extent returns a range of size zero.
void SessionChart::plotSession(const Session& session)
{
    clearSeries();
    const qsizetype n = session.samples.size();
    std::array<QVector<QCPGraphData>, kSeriesCount> points;
    for (QVector<QCPGraphData>& p : points)
        p.reserve(n);
    keys_.reserve(n);
    // A sample's time is the start plus its minutes: so is its key, without a date-time each.
    const double startKey = TimeKey(session.start);
    for (const MinuteSample& m : session.samples) {
        // Minute 90 gets startKey + 5400. The shading receives the same startKey, which is what
        // lines its blocks up with the points.
        const double key = startKey + double(m.minute) * 60.0;
        const std::array<double, 9> values = SampleValues(m);
        for (int i = 0; i < kSeriesCount; ++i)
            points[i].append(QCPGraphData(key, values[i]));
        keys_.append(key);
    }
    // Samples that already ascend let the graph's container skip its own sort. Passing true for
    // points out of order would break its binary searches, so the flag has to come from this
    // check.
    const bool sorted = std::is_sorted(keys_.cbegin(), keys_.cend());
    if (!sorted)
        std::sort(keys_.begin(), keys_.end());
    for (int i = 0; i < kSeriesCount; ++i)
        series_[i]->data()->set(points[i], sorted);
    // sampleOrder_ holds, for each place in time order, the sample's position in session.samples:
    // minutes 5, 3, 4 give 1, 2, 0. The stable sort keeps samples of the same minute in their
    // given order. Afterwards index i names the same sample in samples_ and sampleOrder_, and its
    // time in keys_.
    sampleOrder_.resize(n);
    std::iota(sampleOrder_.begin(), sampleOrder_.end(), qsizetype(0));
    if (!sorted)
        std::stable_sort(sampleOrder_.begin(), sampleOrder_.end(), [&](qsizetype a, qsizetype b) {
            return session.samples.at(a).minute < session.samples.at(b).minute;
        });
    samples_.reserve(n);
    for (qsizetype i : std::as_const(sampleOrder_))
        samples_.append(session.samples.at(i));
    start_ = session.start;
    // Replaces any start left from the session before, which clearSeries does not reset.
    readingStart_ = start_;
    shading_->setRuns(AlarmRuns(session), startKey);
}

// Returns one label per sample in time order, also for minutes in which the flag of that series is
// not set. The first two series use the long time format, the flags hours and minutes only.
QStringList SessionChart::pointLabels(int number) const
{
    const QString format = number <= 2
                               ? LongTimeFormat()
                               : QStringLiteral("hh") + TimeSeparator() + QStringLiteral("mm");
    QStringList labels;
    labels.reserve(samples_.size());
    for (const MinuteSample& m : samples_)
        labels.append(sampleTime(m).toString(format));
    return labels;
}

QDateTime SessionChart::sampleTime(const MinuteSample& sample) const
{
    return start_.addSecs(qint64(sample.minute) * 60);
}

// Moves the cursor line to the plotted minute nearest to pixel x and returns the text for the
// tooltip. With nothing plotted it hides the line and returns an empty string, which
// mouseMoveEvent takes as the sign to hide the tooltip.
QString SessionChart::showCursorAt(int x)
{
    QCPAxis* axis = timeAxis();
    if (keys_.isEmpty() || !axis) {
        hideCursor();
        return QString();
    }
    const double key = axis->pixelToCoord(x);
    // The nearest plotted minute; keys ascend.
    const auto it = std::lower_bound(keys_.cbegin(), keys_.cend(), key);
    // lower_bound finds the first key at or after the pointer; the step back picks the earlier
    // minute if that is nearer, or the last one if the pointer is beyond it. With keys 0, 60 and
    // 120, a pointer at 80 finds 120 and steps back to 60, as 20 < 40; at 90 the distances tie and
    // it stays at 120.
    qsizetype i = it - keys_.cbegin();
    if (i == keys_.size() || (i > 0 && key - keys_.at(i - 1) < keys_.at(i) - key))
        --i;
    cursor_->place(axis, lanes_, keys_.at(i));
    // The overlay layer has a paint buffer of its own, so following the pointer does not redraw
    // the graphs.
    layer(QStringLiteral("overlay"))->replot();
    const MinuteSample& m = samples_.at(i);
    // Without the temperature series (Version 2) the reading leaves it out as well.
    const bool withTemperature = active_[1];
    QString reading =
        readingStart_
            ? SampleReadingText(readingStart_->addSecs(qint64(m.minute) * 60), m, true,
                                withTemperature, units_ == Units::BarC)
            : SampleReadingText(sampleTime(m), m, false, withTemperature, units_ == Units::BarC);
    // timeLeft_ is in the order of session.samples and not in time order, hence the way through
    // sampleOrder_. An index without an entry gives a default value and does not fail.
    if (const QString left = TimeLeftText(timeLeft_.value(sampleOrder_.value(i, -1)));
        !left.isEmpty())
        reading += QLatin1Char('\n') + left;
    return reading;
}

void SessionChart::hideCursor()
{
    // Mouse moves outside the lanes call this again and again; the early return spares a repaint
    // for each.
    if (!cursor_ || !cursor_->shown())
        return;
    cursor_->hide();
    layer(QStringLiteral("overlay"))->replot();
}

bool SessionChart::cursorVisible() const
{
    return cursor_ && cursor_->shown();
}

double SessionChart::cursorKey() const
{
    return cursor_ ? cursor_->key() : 0.0;
}

// A right, middle or Shift+left press starts a pan that is handled here and kept from the base
// class, which would otherwise begin a zoom band. Other presses go to the base class, and
// rangeAtPress_ lets mouseReleaseEvent tell whether they changed the view.
void SessionChart::mousePressEvent(QMouseEvent* event)
{
    rangeAtPress_ = timeAxis() ? timeAxis()->range() : QCPRange();
    pressAt_ = event->position().toPoint();
    const bool pan =
        event->button() == Qt::RightButton || event->button() == Qt::MiddleButton
        || (event->button() == Qt::LeftButton && (event->modifiers() & Qt::ShiftModifier));
    if (!pan) {
        // The left button draws the zoom band; the cursor would stand still meanwhile.
        hideCursor();
        QToolTip::hideText();
        QCustomPlot::mousePressEvent(event);
        return;
    }
    panning_ = true;
    panMoved_ = false;
    panButton_ = event->button();
    panLast_ = pressAt_;
    hideCursor();
    event->accept();
}

void SessionChart::mouseReleaseEvent(QMouseEvent* event)
{
    // Only the button that began the pan ends it. navigated is emitted once here and not for each
    // step of the drag.
    if (panning_ && event->button() == panButton_) {
        panning_ = false;
        // A right click that did not drag opens the menu.
        if (panButton_ == Qt::RightButton && !panMoved_)
            showContextMenu(event->globalPosition().toPoint());
        else if (panMoved_)
            emit navigated();
        event->accept();
        return;
    }
    QCustomPlot::mouseReleaseEvent(event);
    // The base class has applied the zoom band by now, so a plain click leaves the range equal and
    // emits nothing.
    if (timeAxis() && timeAxis()->range() != rangeAtPress_)
        emit navigated();
}

// The range is compared because a turn of the wheel may change nothing: zooming out from the whole
// session is clamped back to the same range, and navigated is then not emitted.
void SessionChart::wheelEvent(QWheelEvent* event)
{
    const QCPRange before = timeAxis() ? timeAxis()->range() : QCPRange();
    QCustomPlot::wheelEvent(event);
    if (timeAxis() && timeAxis()->range() != before)
        emit navigated();
}

// Converts pixels to seconds by the visible span: with an hour across 900 pixels, dx = 10 moves
// the view 40 seconds later. The width is taken as at least 1, so a rect not yet laid out causes
// no division by zero. At the session's ends syncTimeRange stops the shift and keeps the span.
void SessionChart::panByPixels(int dx)
{
    QCPAxis* axis = timeAxis();
    if (!axis || dx == 0)
        return;
    const double width = qMax(1, axis->axisRect()->width());
    const double shift = double(dx) * axis->range().size() / width;
    syncTimeRange(QCPRange(axis->range().lower + shift, axis->range().upper + shift));
}

void SessionChart::mouseMoveEvent(QMouseEvent* event)
{
    if (panning_) {
        const QPoint at = event->position().toPoint();
        // Below Qt's drag distance the press still counts as a click, so a slightly unsteady right
        // click opens the menu. panMoved_ then stays set even if the pointer returns, and as
        // panLast_ is still the press point, the first step makes up the whole distance.
        if ((at - pressAt_).manhattanLength() >= QApplication::startDragDistance())
            panMoved_ = true;
        if (panMoved_) {
            // Dragged to the right, earlier times come into view.
            panByPixels(panLast_.x() - at.x());
            panLast_ = at;
        }
        event->accept();
        return;
    }
    QCustomPlot::mouseMoveEvent(event);
    if (event->buttons() != Qt::NoButton)
        return;  // drawing the zoom rectangle
    const QPoint at = event->position().toPoint();
    bool inLane = false;
    for (const LaneAxis& lane : lanes_)
        inLane = inLane || (lane.rect && lane.rect->rect().contains(at));
    const QString reading = inLane ? showCursorAt(at.x()) : QString();
    if (reading.isEmpty()) {
        hideCursor();
        QToolTip::hideText();
    } else {
        QToolTip::showText(event->globalPosition().toPoint() + QPoint(16, 16), reading, this);
    }
}

void SessionChart::mouseDoubleClickEvent(QMouseEvent* event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    // undoZoom only queues a repaint, and does nothing while no session is plotted; the direct
    // replot shows the result at once.
    undoZoom();
    replot();
}

void SessionChart::leaveEvent(QEvent* event)
{
    QCustomPlot::leaveEvent(event);
    hideCursor();
}

void SessionChart::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Home) {
        undoZoom();
        replot();
        return;
    }
    QCustomPlot::keyPressEvent(event);
}

void SessionChart::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    // From the mouse the menu opens on the right button's release, so that a right drag pans.
    if (event->reason() == QContextMenuEvent::Mouse)
        return;
    // From the keyboard: at the cursor line when there is one, else in the middle of the chart.
    QPoint at = rect().center();
    if (cursorVisible() && timeAxis())
        at.setX(int(timeAxis()->coordToPixel(cursorKey())));
    showContextMenu(mapToGlobal(at));
}

void SessionChart::showContextMenu(const QPoint& globalPos)
{
    // The menu lives on the stack and exec blocks until it closes, so its shortcuts exist only
    // while it is open. At other times Home is handled by keyPressEvent.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("chartMenu"));
    QAction* reset = menu.addAction(QStringLiteral("Reset Zoom"), this, [this] {
        undoZoom();
        replot();
    });
    // The menu names the key that does the same.
    reset->setShortcut(QKeySequence(Qt::Key_Home));
    reset->setShortcutVisibleInContextMenu(true);
    QAction* exportAction =
        menu.addAction(QStringLiteral("Export\u2026"), this, &SessionChart::exportRequested);
    QAction* printAction =
        menu.addAction(QStringLiteral("Print\u2026"), this, &SessionChart::printRequested);
    printAction->setShortcut(QKeySequence::Print);
    printAction->setShortcutVisibleInContextMenu(true);
    menu.addAction(QStringLiteral("Report\u2026"), this, &SessionChart::reportRequested);
    exportAction->setEnabled(!keys_.isEmpty());
    menu.exec(globalPos);
}

// NaN marks a minute without a value, so for a flag series this is the number of minutes in which
// the flag was set.
int SessionChart::valueCount(int number) const
{
    int n = 0;
    const QSharedPointer<QCPGraphDataContainer> points = series(number)->data();
    for (auto it = points->constBegin(); it != points->constEnd(); ++it)
        n += std::isnan(it->value) ? 0 : 1;
    return n;
}

void SessionChart::undoZoom()
{
    const QCPRange whole = extent();
    if (whole.size() > 0)
        syncTimeRange(whole);
}

// Reads the first series because it gets a point for every sample, whatever the flags are, even
// while hidden. Each side is padded by 2 percent but at least 30 seconds: keys 0 to 3600 give -72
// to 3672, and a single sample gives a range of one minute, so size zero means that nothing is
// plotted.
QCPRange SessionChart::extent() const
{
    const QSharedPointer<QCPGraphDataContainer> points = series_[0]->data();
    if (points->isEmpty())
        return QCPRange(0, 0);
    const double first = points->constBegin()->key;
    const double last = (points->constEnd() - 1)->key;
    const double pad = qMax(30.0, (last - first) * 0.02);
    return QCPRange(first - pad, last + pad);
}

QCPRange SessionChart::clamped(const QCPRange& wanted) const
{
    const QCPRange whole = extent();
    if (whole.size() <= 0)
        return wanted;
    if (wanted.size() >= whole.size())
        return whole;
    QCPRange r = wanted;
    // A session shorter than the minimum span limits it; otherwise the widened range could not fit
    // inside.
    const double minimum = qMin(kMinimumSpanSeconds, whole.size());
    // Widening comes before the shifts, since growing about the centre can push an end outside.
    // The span fits into the whole by then, so correcting one end cannot push the other out. With
    // a whole of -72 to 3672, a range of -500 to 1000 that needs no widening becomes -72 to 1428.
    if (r.size() < minimum)
        r = QCPRange(r.center() - minimum / 2, r.center() + minimum / 2);
    // Shifted back inside, keeping its span: neither zoom nor pan leaves the session.
    if (r.lower < whole.lower)
        r += whole.lower - r.lower;
    if (r.upper > whole.upper)
        r -= r.upper - whole.upper;
    return r;
}

// The pointer leads into lanes_ and is valid only until setupChartAxes assigns a new list. The
// result is null for the temperature lane when the chart was built without it.
const LaneAxis* SessionChart::lane(LaneAxis::Kind kind) const
{
    for (const LaneAxis& lane : lanes_)
        if (lane.kind == kind)
            return &lane;
    return nullptr;
}

// Every layout has a pressure lane and syncTimeRange keeps all lanes on one range, so this axis
// speaks for the whole chart. It is null until the first lanes are in place.
QCPAxis* SessionChart::timeAxis() const
{
    const LaneAxis* lowest = lane(LaneAxis::Pressure);
    return lowest ? lowest->rect->axis(QCPAxis::atBottom) : nullptr;
}

namespace {

// A value lane from 0 to top: a small margin on both sides, so that a point at either end is
// drawn whole, and labelled ticks that include both ends.
void SetValueLane(QCPAxis* axis, int top, int step)
{
    // The factor 1.08 in laneMinimumHeight allows for these margins too, so both have to change
    // together.
    const double margin = top * SessionChart::kLaneMarginPercent / 100.0;
    axis->setRange(-margin, top + margin);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int value = 0; value <= top; value += step)
        ticker->addTick(value, QString::number(value));
    axis->setTicker(ticker);
}

// The same lane over its module units (psi, °F), labelled in metric ones: ticks at round
// metric values from `from` to the lane's top.
void SetMetricLane(QCPAxis* axis, int top, double from, double step,
                   const std::function<double(double)>& toModule,
                   const std::function<double(double)>& toMetric)
{
    // The range stays in module units because the graphs keep those values; only the labels are
    // metric. The 20 °C tick sits at 68 on the axis, and as 180 °F is about 82.2 °C, the labels
    // end at 80. The tiny tolerance in the loop keeps a last tick that rounding puts just above
    // the top.
    const double margin = top * SessionChart::kLaneMarginPercent / 100.0;
    axis->setRange(-margin, top + margin);
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (double value = from; value <= toMetric(top) + 1e-9; value += step)
        ticker->addTick(toModule(value), QString::number(value));
    axis->setTicker(ticker);
}

}  // namespace

int SessionChart::laneMinimumHeight(LaneAxis::Kind kind)
{
    // Label pitches a lane's range spans: 4500 psi and its margins in steps of 500, 180 °F in
    // steps of 30, the flags' 0 to 8; the metric labels are fewer.
    const double pitches = kind == LaneAxis::Pressure      ? 4500 * 1.08 / 500
                           : kind == LaneAxis::Temperature ? 180 * 1.08 / 30
                                                           : 8.0;
    // For pressure that makes 4500 * 1.08 / 500 = 9.72 pitches; at 18 pixels each, the lane needs
    // 175 pixels.
    const int pitch = QFontMetrics(ChartFont(11)).height() + 1;
    return int(std::ceil(pitches * pitch));
}

int SessionChart::minimumChartHeight(bool withTemperature)
{
    // The title, the gaps between the lanes and the time axis' labels, above and below them.
    const int around = QFontMetrics(ChartFont(16, true)).height() + 6
                       + 2 * (QFontMetrics(ChartFont(11)).height() + 8) + 20;
    return around + laneMinimumHeight(LaneAxis::Flags) + laneMinimumHeight(LaneAxis::Pressure)
           + (withTemperature ? laneMinimumHeight(LaneAxis::Temperature) : 0);
}

// Builds one lane without placing it: setupChartAxes puts the result into the grid, which then
// owns it. The names of the first two series become axis labels, so they have to be current by
// now.
QCPAxisRect* SessionChart::createLaneRect(LaneAxis::Kind kind)
{
    auto* rect = new QCPAxisRect(this, true);
    QCPAxis* x = rect->axis(QCPAxis::atBottom);
    QCPAxis* y = rect->axis(QCPAxis::atLeft);
    const bool bottomLane = kind == LaneAxis::Pressure;

    x->setTicker(timeTicker_);
    x->setTickLabelFont(ChartFont(11));
    x->grid()->setVisible(true);
    if (!bottomLane) {
        // One time axis for the whole chart: the upper lanes keep only its grid lines.
        x->setBasePen(Qt::NoPen);
        x->setTickPen(Qt::NoPen);
        x->setSubTickPen(Qt::NoPen);
        x->setTickLabels(false);
    }
    // During a rebuild lanes_ still holds the old lanes, so the new one takes over the zoom in
    // view. The range is set before rangeChanged is connected and so does not set off
    // syncTimeRange.
    const QCPAxis* current = timeAxis();
    if (current)
        x->setRange(current->range());

    y->setTickLabelFont(ChartFont(11));
    y->setLabelFont(ChartFont(12));
    y->setSubTicks(false);
    switch (kind) {
    case LaneAxis::Pressure:
        if (units_ == Units::BarC)
            SetMetricLane(
                y, 4500, 0, 50, [](double bar) { return bar / kBarPerPsi; }, &PsiToBar);
        else
            SetValueLane(y, 4500, 500);
        y->setLabel(series_[0]->name());
        y->setBasePen(QPen(seriesColor(1), 1));
        break;
    case LaneAxis::Temperature:
        if (units_ == Units::BarC)
            SetMetricLane(
                y, 180, 0, 20, [](double c) { return c * 9.0 / 5.0 + 32.0; }, &FahrenheitToCelsius);
        else
            SetValueLane(y, 180, 30);
        y->setLabel(series_[1]->name());
        y->setBasePen(QPen(seriesColor(2), 1));
        break;
    case LaneAxis::Flags: {
        y->setRange(0, 8);
        y->setBasePen(QPen(seriesColor(1), 1));
        auto ticker = QSharedPointer<QCPAxisTickerText>::create();
        // Ticks sit at the heights that SampleValues gives to set flags: lane 1 is flag 0, which
        // is series 3.
        for (int lane = 1; lane <= 7; ++lane)
            ticker->addTick(lane, seriesTitle(lane + 2));
        y->setTicker(ticker);
        break;
    }
    }

    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    rect->setRangeDragAxes(x, nullptr);
    rect->setRangeZoomAxes(x, nullptr);
    // QCustomPlot zooms only the lane under the pointer; this connection carries the new range to
    // the others.
    connect(x, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this,
            &SessionChart::syncTimeRange);

    // Never so low that its labels run into each other: the chart scrolls instead.
    rect->setMinimumSize(0, laneMinimumHeight(kind));
    rect->setAutoMargins(bottomLane ? (QCP::msLeft | QCP::msBottom) : QCP::msLeft);
    rect->setMargins(QMargins(0, 6, 12, bottomLane ? 0 : 2));
    bands_.append(new GridBands(rect));
    return rect;
}

// Replaces all lanes, and the order matters: the new ones are built while lanes_ still supplies
// the old time range, then the shading and graphs move over, and only then is the old grid
// deleted. Graphs left on an old lane would lose their axes with it.
void SessionChart::setupChartAxes(bool withTemperature)
{
    struct Placement {
        LaneAxis::Kind kind;
        int start, end;
    };
    QList<Placement> places{{LaneAxis::Flags, 0, 20}};
    if (withTemperature) {
        places.append({LaneAxis::Temperature, 25, 60});
        places.append({LaneAxis::Pressure, 65, 100});
    } else {
        places.append({LaneAxis::Pressure, 25, 100});
    }

    // Each band was made for one of the old axis rects, so the bands go before those do.
    qDeleteAll(bands_);
    bands_.clear();

    QList<LaneAxis> fresh;
    for (const Placement& p : places) {
        LaneAxis lane;
        lane.kind = p.kind;
        lane.startPercent = p.start;
        lane.endPercent = p.end;
        lane.rect = createLaneRect(p.kind);
        fresh.append(lane);
    }
    lanes_ = fresh;

    auto axesOf = [this](LaneAxis::Kind kind) {
        const LaneAxis* found = lane(kind);
        return found ? found->rect : nullptr;
    };
    QCPAxisRect* pressure = axesOf(LaneAxis::Pressure);
    QCPAxisRect* temperature = axesOf(LaneAxis::Temperature);
    QCPAxisRect* flags = axesOf(LaneAxis::Flags);
    shading_->setLane(flags);
    for (int i = 0; i < kSeriesCount; ++i) {
        // Without a temperature axis the switched-off temperature series rests on the pressure
        // lane; it is not drawn there.
        QCPAxisRect* home = i == 0   ? pressure
                            : i == 1 ? (temperature ? temperature : pressure)
                                     : flags;
        series_[i]->setKeyAxis(home->axis(QCPAxis::atBottom));
        series_[i]->setValueAxis(home->axis(QCPAxis::atLeft));
    }

    // Replace the lanes' grid; this deletes the old lanes with their axes.
    body_->remove(lanesGrid_);
    delete marginGroup_;
    marginGroup_ = new QCPMarginGroup(this);
    lanesGrid_ = new QCPLayoutGrid;
    lanesGrid_->setRowSpacing(0);
    body_->addElement(0, 0, lanesGrid_);
    int row = 0, previousEnd = 0;
    for (const LaneAxis& lane : lanes_) {
        // Percentages become row stretch factors, with an empty element for each gap. With
        // temperature the rows get 20, 5, 35, 5 and 35.
        if (lane.startPercent > previousEnd) {
            lanesGrid_->addElement(row, 0, new QCPLayoutElement(this));
            lanesGrid_->setRowStretchFactor(row++, lane.startPercent - previousEnd);
        }
        lanesGrid_->addElement(row, 0, lane.rect);
        lanesGrid_->setRowStretchFactor(row++, lane.endPercent - lane.startPercent);
        // The shared group gives all lanes the widest left margin among them, so a given time
        // falls on the same pixel column in each. The cursor depends on this, as it converts x by
        // the pressure lane alone.
        lane.rect->setMarginGroup(QCP::msLeft | QCP::msRight, marginGroup_);
        previousEnd = lane.endPercent;
    }
    setMinimumHeight(minimumChartHeight(withTemperature));
    updateTickDensity();
    replot(QCustomPlot::rpQueuedReplot);
}

void SessionChart::syncTimeRange(const QCPRange& wanted)
{
    if (syncing_)
        return;
    const QCPRange range = clamped(wanted);
    // A line left where the minute was before the zoom would name the wrong time.
    if (cursor_ && cursor_->shown()) {
        cursor_->hide();
        QToolTip::hideText();
    }
    // Each setRange emits rangeChanged, which is connected to this very method; the flag ends that
    // recursion. The axis that sent the signal is written as well, because clamping may have
    // altered what it asked for.
    syncing_ = true;
    for (const LaneAxis& lane : lanes_)
        lane.rect->axis(QCPAxis::atBottom)->setRange(range);
    syncing_ = false;
    replot(QCustomPlot::rpQueuedReplot);
}

// Runs before each replot, on a resize and after a lane rebuild. A chart 1100 pixels wide asks for
// about 10 labels, and setSpacing is given the label width as a further limit.
void SessionChart::updateTickDensity()
{
    // About one time label per 110 pixels of axis, and never two closer than a label is wide.
    timeTicker_->setTickCount(qMax(2, width() / 110));
    const QCPAxis* axis = timeAxis();
    // The axis as last laid out; before that a width surely below it, so that labels are
    // rather thinned too much than too little.
    const int axisPixels =
        axis && axis->axisRect()->width() > 0 ? axis->axisRect()->width() : width() * 3 / 5;
    const QFontMetrics metrics(ChartFont(11));
    // Turning every digit into 8 makes the width independent of the time shown, and the late hour
    // gives two digits and, where the format has one, an afternoon mark. The 16 pixels added below
    // are the gap between neighbours.
    const QString widest =
        QTime(23, 59, 59)
            .toString(LongTimeFormat())
            .replace(QRegularExpression(QStringLiteral("\\d")), QStringLiteral("8"));
    timeTicker_->setSpacing(axisPixels, metrics.horizontalAdvance(widest) + 16);
}

void SessionChart::resizeEvent(QResizeEvent* event)
{
    // Comes first because the base class replots in its own handler, and the label count has to
    // suit the new width by then.
    updateTickDensity();
    QCustomPlot::resizeEvent(event);
}

}  // namespace vek
