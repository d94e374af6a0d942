#pragma once
// The session chart: pressure, temperature and seven flag lanes over time. Each group of series
// has its own vertical axis placed by percent of the plot height (counted from the top); all of
// them share one time axis, shown at the bottom with the points' labels.
#include "datalog/sessions.h"
#include "datalog/sessionstats.h"
#include "datalog/units.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <qcustomplot.h>

namespace vek {

class RoundMinuteTicker;
class GridBands;
class CursorLine;
class AlarmShading;

// One vertical axis as placed by setupChartAxes.
struct LaneAxis {
    enum Kind { Pressure, Temperature, Flags };
    Kind kind = Pressure;
    int startPercent = 0;  // from the top of the plot
    int endPercent = 0;
    QCPAxisRect* rect = nullptr;
    QCPAxis* axis() const { return rect ? rect->axis(QCPAxis::atLeft) : nullptr; }
};

// Values of one sample for the nine series: pressure, temperature, then the flag lanes at
// heights 1 to 7; a flag that is not set is a null point (NaN, drawn as a gap).
std::array<double, 9> SampleValues(const MinuteSample& sample);

class SessionChart : public QCustomPlot {
    Q_OBJECT
public:
    static constexpr int kSeriesCount = 9;
    // The pressure and temperature lanes reach this far beyond 0 and their top value, so that
    // the extremes (4500 psi, 180 F) are drawn whole.
    static constexpr double kLaneMarginPercent = 4.0;

    explicit SessionChart(QWidget* parent = nullptr);
    ~SessionChart() override;

    // Series1 (pressure) to Series9 (motion alarm).
    QCPGraph* series(int number) const { return series_[number - 1]; }
    static QString seriesTitle(int number);
    static QColor seriesColor(int number);

    // A switched-off series is neither drawn nor listed in the legend.
    void setSeriesActive(int number, bool active);
    bool seriesActive(int number) const;

    // Title lines, drawn left-aligned above the plot; empty: no title.
    void setTitle(const QStringList& lines);
    void appendTitleLine(const QString& line);
    QStringList titleLines() const { return titleLines_; }
    QCPTextElement* titleElement() const { return title_; }

    // Units of the axes, the two value series' names and the cursor's reading; the data stay in
    // psi and °F. Takes effect with the next setupChartAxes.
    void setUnits(Units units);
    Units units() const { return units_; }
    // The alarm runs shaded in the flag lane for the plotted session.
    const QList<AlarmRun>& shadedRuns() const;

    // Empties all nine series.
    void clearSeries();
    // All samples of a session, replacing what the series held: one point to each series per
    // minute, at the sample's time.
    void plotSession(const Session& session);
    // The date the cursor's reading names: the start as the session list shows it (old
    // firmware's decades brought forward), or none when no date is sound, and then the reading
    // gives the time of day only. plotSession sets the start as stored.
    void setReadingStart(const std::optional<QDateTime>& start) { readingStart_ = start; }
    // The minutes left at each sample, in the session's sample order, for the cursor's reading
    // ("about 12 min to low air"). plotSession clears them.
    void setTimeLeft(const QList<SampleTimeLeft>& left) { timeLeft_ = left; }
    // Point labels of a series, in point order: "hh:nn:ss" for pressure and temperature,
    // "hh:nn" for the flags.
    QStringList pointLabels(int number) const;
    // Count of points of a series that are not null.
    int valueCount(int number) const;
    // The time axis back to the extent of the points.
    void undoZoom();
    // The time range the points span with a small margin: the limit of every zoom and pan;
    // empty (size 0) while nothing is plotted.
    QCPRange extent() const;
    // Zooming never goes below this span (or the extent when that is shorter).
    static constexpr double kMinimumSpanSeconds = 120.0;
    // Moves the time axis by a number of pixels (positive: later times come into view), as a
    // drag with the right or middle button, or with Shift, does.
    void panByPixels(int dx);

    // The cursor: a vertical line at the plotted minute nearest to a widget x position, and
    // the reading of that minute (SampleReadingText); empty and no line when nothing is plotted.
    QString showCursorAt(int x);
    void hideCursor();
    bool cursorVisible() const;
    // Key (seconds since the epoch) of the minute under the cursor.
    double cursorKey() const;

    // Removes all lane axes and creates them again: the pressure axis (65..100 %, or 25..100 %
    // without temperature; 0..4500 psi ticked every 500), the temperature axis (25..60 %;
    // 0..180 F ticked every 30) unless withTemperature is false, and the flag lane axis
    // (0..20 %). Each series is moved onto its axis.
    void setupChartAxes(bool withTemperature);
    const QList<LaneAxis>& laneAxes() const { return lanes_; }
    // The least plot height of a lane at which its labels stay apart, and the least chart height
    // that gives every lane that much (a window shorter than that scrolls the chart).
    static int laneMinimumHeight(LaneAxis::Kind kind);
    static int minimumChartHeight(bool withTemperature);
    const LaneAxis* lane(LaneAxis::Kind kind) const;
    // The visible time axis (bottom of the lowest lane).
    QCPAxis* timeAxis() const;

    // Print margins in percent of the page: left, top, right, bottom.
    static QMarginsF printMarginsPercent() { return QMarginsF(15, 26, 15, 26); }

signals:
    // The context menu's "Export…" and "Print…" (and Ctrl+P); the window does the work.
    void exportRequested();
    void printRequested();
    // The technician zoomed or panned (wheel, zoom rectangle, drag).
    void navigated();
    // The context menu's "Report…".
    void reportRequested();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QCPAxisRect* createLaneRect(LaneAxis::Kind kind);
    void syncTimeRange(const QCPRange& range);
    void updateTickDensity();

    QDateTime sampleTime(const MinuteSample& sample) const;
    void showContextMenu(const QPoint& globalPos);
    QCPRange clamped(const QCPRange& wanted) const;

    std::array<QCPGraph*, kSeriesCount> series_{};
    QList<double> keys_;              // of the plotted samples, ascending
    QList<MinuteSample> samples_;     // in key order
    QList<qsizetype> sampleOrder_;    // samples_[i] is the session's sample sampleOrder_[i]
    QList<SampleTimeLeft> timeLeft_;  // in the session's order
    QDateTime start_;                 // of the plotted session
    std::optional<QDateTime> readingStart_;
    CursorLine* cursor_ = nullptr;
    AlarmShading* shading_ = nullptr;
    Units units_ = Units::PsiF;
    std::array<bool, kSeriesCount> active_{};
    QCPTextElement* title_ = nullptr;
    QStringList titleLines_;
    QCPLayoutGrid* body_ = nullptr;  // lanes on the left, legend on the right
    QCPLayoutGrid* lanesGrid_ = nullptr;
    QCPMarginGroup* marginGroup_ = nullptr;
    QList<LaneAxis> lanes_;
    QList<GridBands*> bands_;
    QSharedPointer<RoundMinuteTicker> timeTicker_;
    bool syncing_ = false;
    // A pan with the right or middle button, or with Shift and the left one.
    bool panning_ = false;
    bool panMoved_ = false;
    Qt::MouseButton panButton_ = Qt::NoButton;
    QPoint panLast_;
    QPoint pressAt_;
    QCPRange rangeAtPress_;
};

}  // namespace vek
