/*
 * Lets a user look over an incident, fill in its details and write it out as a PDF.
 * ShowIncidentWindow turns the settings into report options, puts the low-air percentage into a
 * copy of the incident and runs the window modally. The constructor sorts the wearers and fills
 * chart and table from that one order. The typed details stay in the edit fields until
 * currentIncident merges them into a copy, which reportTo draws and writes; reportWithDialog adds
 * the file question and the messages around it.
 */
#include "viewer/incidentwindow.h"

#include "core/numbertext.h"
#include "viewer/chartexport.h"
#include "viewer/incidentchart.h"
#include "viewer/incidentreport.h"
#include "viewer/report.h"

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace vek {

// Chart and table are filled once, here. The edit fields are connected to neither, so typing
// changes just what currentIncident returns.
IncidentWindow::IncidentWindow(Incident incident, IncidentReportOptions report,
                               const Folders& folders, const Clock& clock, QWidget* parent,
                               Messages messages)
    : QDialog(parent),
      incident_(std::move(incident)),
      report_(std::move(report)),
      folders_(folders),
      clock_(clock),
      messages_(std::move(messages))
{
    // Must come before the chart and the table are filled: both take the wearers by position, and
    // the table's colours rely on row r being the chart's wearer r. Reports copy incident_, so
    // they start from the same order.
    SortWearers(incident_.wearers);
    setWindowTitle(
        QStringLiteral("Incident - ")
        + CountText(incident_.wearers.size(), QStringLiteral("wearer"), QStringLiteral("wearers")));
    setSizeGripEnabled(true);

    // The officer's details in two columns, so that the chart keeps the height.
    const auto edit = [this](const QString& name, const QString& text) {
        auto* e = new QLineEdit(text, this);
        e->setObjectName(name);
        return e;
    };
    const IncidentDetails& d = incident_.details;
    numberEdit = edit(QStringLiteral("numberEdit"), d.number);
    titleEdit = edit(QStringLiteral("titleEdit"), d.title);
    placeEdit = edit(QStringLiteral("placeEdit"), d.place);
    officerEdit = edit(QStringLiteral("officerEdit"), d.officer);
    notesEdit = edit(QStringLiteral("notesEdit"), d.notes);
    auto* left = new QFormLayout;
    left->addRow(QStringLiteral("&Number:"), numberEdit);
    left->addRow(QStringLiteral("&Title:"), titleEdit);
    left->addRow(QStringLiteral("&Place:"), placeEdit);
    auto* right = new QFormLayout;
    right->addRow(QStringLiteral("&Officer:"), officerEdit);
    right->addRow(QStringLiteral("No&tes:"), notesEdit);
    auto* details = new QHBoxLayout;
    details->addLayout(left, 1);
    details->addLayout(right, 1);

    chart = new IncidentChart(this);
    chart->setObjectName(QStringLiteral("incidentChart"));
    chart->setIncident(incident_, report_.units);
    reading = new QLabel(QStringLiteral("Move over the chart to read every wearer."), this);
    reading->setObjectName(QStringLiteral("reading"));
    reading->setWordWrap(true);
    connect(chart, &IncidentChart::cursorMoved, this, [this](const QString& text) {
        // An empty text is passed over, so the last reading, or the opening hint, stays on show.
        if (!text.isEmpty())
            reading->setText(text);
    });

    const QStringList headings = IncidentTableHeadings(report_.units);
    wearerTable = new QTableWidget(0, int(headings.size()), this);
    wearerTable->setObjectName(QStringLiteral("wearerTable"));
    wearerTable->setHorizontalHeaderLabels(headings);
    wearerTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    wearerTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    wearerTable->verticalHeader()->setVisible(false);
    wearerTable->horizontalHeader()->setStretchLastSection(true);
    const QList<QStringList> rows = IncidentTableRows(incident_, report_.units);
    wearerTable->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < rows.at(r).size(); ++c) {
            auto* item = new QTableWidgetItem(rows.at(r).at(c));
            // The first column doubles as the chart's legend: its text has the colour of that
            // wearer's curve.
            if (c == 0)
                item->setForeground(IncidentChart::wearerColor(r));
            wearerTable->setItem(r, c, item);
        }
    // Measures the cells' texts, so it has to follow the filling.
    wearerTable->resizeColumnsToContents();
    // Compact rows, so that a crew of five shows whole under the chart.
    const int rowHeight = fontMetrics().height() + 6;
    wearerTable->verticalHeader()->setDefaultSectionSize(rowHeight);
    // Header, at most five rows, the frame on both sides and 2 pixels to spare. With rows of 20
    // pixels, three wearers count 60 and eight count 100; the rest are reached by scrolling.
    const int tableHeight = wearerTable->horizontalHeader()->sizeHint().height()
                            + rowHeight * int(std::min<qsizetype>(rows.size(), 5))
                            + 2 * wearerTable->frameWidth() + 2;

    auto* chartBox = new QWidget(this);
    auto* chartLayout = new QVBoxLayout(chartBox);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    chartLayout->addWidget(chart, 1);
    chartLayout->addWidget(reading);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(chartBox);
    split->addWidget(wearerTable);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    // The table may be squeezed below its wanted height, down to four row heights, header
    // included. With 20-pixel rows that is 80; a single wearer whose table wants only 48 keeps 48
    // as the minimum.
    wearerTable->setMinimumHeight(std::min(tableHeight, 4 * rowHeight));
    // The splitter shares out the height it really has in the ratio of these sizes, so 600 is a
    // weight and not a promised height. The stretch factors above govern later resizing.
    split->setSizes({600, tableHeight});

    reportButton = new QPushButton(QStringLiteral("&Report\u2026"), this);
    reportButton->setObjectName(QStringLiteral("reportButton"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    statusLine = new QLabel(this);
    statusLine->setObjectName(QStringLiteral("statusLine"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(statusLine, 1);
    buttons->addWidget(reportButton);
    buttons->addWidget(close);
    connect(reportButton, &QPushButton::clicked, this, &IncidentWindow::reportWithDialog);
    // ShowIncidentWindow ignores the dialog's result, so details typed here last as long as the
    // window and reach the outside through a written report.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(details);
    layout->addWidget(split, 1);
    layout->addLayout(buttons);
    // Fits a 1024x600 screen with the window manager's frame.
    resize(1000, 560);
}

// Works on a copy and leaves incident_ as it was, so it can be called at any moment and as often
// as needed.
Incident IncidentWindow::currentIncident() const
{
    Incident i = incident_;
    // The values are matched to the members of IncidentDetails by position. All are texts, so a
    // changed order would still compile and put them under the wrong headings.
    i.details = {numberEdit->text().trimmed(), titleEdit->text().trimmed(),
                 placeEdit->text().trimmed(), officerEdit->text().trimmed(),
                 notesEdit->text().trimmed()};
    return i;
}

// The time is set on a copy of the options at each call, so two reports from one window carry
// their own times. An empty PDF stops here, before the file at path is touched.
bool IncidentWindow::reportTo(const QString& path, QString* error)
{
    IncidentReportOptions options = report_;
    options.madeOn = clock_.now();
    const QByteArray pdf = IncidentPdf(currentIncident(), options);
    if (pdf.isEmpty()) {
        if (error)
            *error = QStringLiteral("The report could not be drawn.");
        return false;
    }
    return WriteFileAtomically(path, pdf, error);
}

void IncidentWindow::reportWithDialog()
{
    // The name is built from the fields as they stand: with 1234 just typed as the number,
    // incident_1234.pdf is offered in the data log folder.
    const QString suggested =
        QDir(folders_.dataLog()).filePath(SuggestedIncidentReportName(currentIncident()));
    const QString path = AskReportPdfPath(this, suggested, saveFileAsker_);
    // No path means the user cancelled: nothing is written, no message appears and the status line
    // keeps its text.
    if (path.isEmpty())
        return;
    QString error;
    if (!reportTo(path, &error)) {
        messages_.show(error, DialogKind::Error, DialogButton::OK);
        return;
    }
    // Reached on success alone; after a failed attempt the line still names the previous report.
    statusLine->setText(QStringLiteral("Report written to %1").arg(QDir::toNativeSeparators(path)));
}

void ShowIncidentWindow(QWidget* parent, const Incident& incident, const VekSettings& settings,
                        const Folders& folders, const Clock& clock, const QString& technician,
                        const Messages& messages)
{
    // madeOn stays unset here because reportTo fills it in when writing.
    IncidentReportOptions report;
    report.units = UnitsFromSetting(settings.units);
    report.paper = PaperFromSetting(settings.paperSize);
    report.madeBy = technician;
    report.brigade = settings.reportBrigade;
    QString problem;
    report.logo = ReportLogo::load(settings.reportLogo, &problem);
    // The warning comes before the window opens and does not stop it.
    if (!problem.isEmpty())
        messages.show(problem, DialogKind::Warning, DialogButton::OK);
    Incident withSettings = incident;
    // Has to happen before the window is constructed, since its constructor already fills the
    // chart and the table. The caller's incident is const and stays unchanged.
    SetLowAirPercent(withSettings.wearers, settings.lowAirPercent);
    IncidentWindow window(withSettings, std::move(report), folders, clock, parent, messages);
    window.showModal();
}

}  // namespace vek
