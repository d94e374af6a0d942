/*
 * Hooks the history worker into the main window's options, so that windows opened later record to
 * it and read from it. The two tool factories are wrapped rather than replaced, so options.tools
 * must be filled before SetUpHistory runs. The other features are stored as callbacks, which run
 * when the user asks for them. Several hold references to options, worker and clock. A disabled
 * worker gets no history callbacks, while the incident callback is installed regardless.
 */
#include "app/historysetup.h"

#include "core/paths.h"
#include "core/technician.h"
#include "history/historywindow.h"
#include "history/workshopstore.h"
#include "instrument/instrumentwindow.h"
#include "tagwriter/tagwriterwindow.h"
#include "ui/msgdialog.h"
#include "viewer/datamemoryviewer.h"
#include "viewer/incidentwindow.h"

#include <QFileDialog>
#include <QInputDialog>

namespace vek {

// Without a start-up result the settings file is loaded anew at each call, from the default path
// when iniPath is empty.
VekSettings RunSettings(const MainWindowOptions& options)
{
    return options.startup
               ? options.startup->settings
               : LoadSettings(options.iniPath.isEmpty() ? DefaultIniPath(options.folders)
                                                        : options.iniPath);
}

void SetUpIncidents(const HistoryWorker& worker, MainWindowOptions& options, const Clock& clock)
{
    // The lambda refers to the options object it is stored in. A copy of the options carries the
    // same lambda, which still reads the original, so the original must stay alive.
    options.openIncident = [&options, &clock, &worker](QWidget* parent) {
        const QStringList paths = QFileDialog::getOpenFileNames(
            parent, QStringLiteral("Incident from Data Logs"), options.folders.dataLog(),
            QStringLiteral("Data log files (*.DataLog);;All files (*)"));
        if (paths.isEmpty())
            return;
        QStringList problems;
        Incident incident;
        incident.wearers = WearersOfDataLogs(paths, clock.today(), &problems);
        // Problems do not end the action: after the warning, the wearers that could be read are
        // still shown. If there are none, the warning is all the user sees.
        if (!problems.isEmpty())
            options.messages.show(problems.join(u'\r'), DialogKind::Warning, DialogButton::OK);
        if (!incident.wearers.isEmpty())
            ShowIncidentWindow(parent, incident, RunSettings(options), options.folders, clock,
                               KnownTechnician(worker.config().technicianFile), options.messages);
    };
}

void SyncHistoryAtStart(HistoryWorker& worker)
{
    if (!worker.enabled())
        return;
    // The queue is examined inside the job because the recorder is only handed out there.
    worker.post([](HistoryRecorder& recorder, const HistoryReply&) {
        if (recorder.waiting() > 0)
            HistoryWorker::syncQueue(recorder);
    });
    worker.requestStatus();
}

void SetUpHistory(HistoryWorker& worker, MainWindowOptions& options, const Clock& clock)
{
    if (!worker.enabled())
        return;
    // The instrument window's flows record every action.
    const ToolFactory instrument = options.tools.of(ToolKind::Instrument);
    // The earlier factory is held by value. Calling through options.tools here would make the new
    // factory call itself.
    options.tools.instrument = [instrument, &worker](ToolHost& host, Channel& channel,
                                                     const VekSettings& settings) -> ToolWindow* {
        ToolWindow* tool = instrument(host, channel, settings);
        // The cast gives null for a null tool or another window type, and the tool is then
        // returned without a recorder.
        if (auto* window = qobject_cast<InstrumentWindow*>(tool))
            window->flows().setRecorder(&worker);
        return tool;
    };
    const ToolFactory tagWriter = options.tools.of(ToolKind::TagWriter);
    options.tools.tagWriter = [tagWriter, &worker](ToolHost& host, Channel& channel,
                                                   const VekSettings& settings) -> ToolWindow* {
        ToolWindow* tool = tagWriter(host, channel, settings);
        if (auto* window = qobject_cast<TagWriterWindow*>(tool)) {
            window->setRecorder(&worker);
            // The roster's wearers for the name field, read on the history thread.
            worker.ask<QList<TagWearer>>(
                window,
                [](HistoryRecorder& recorder) {
                    // Stays empty when there is no store, and the window is then handed an empty
                    // list.
                    QList<TagWearer> offered;
                    QString error;
                    if (HistoryStore* store = recorder.store(&error))
                        for (const Wearer& w : WorkshopStore(*store).roster(&error))
                            offered << TagWearer{w.name, w.id, w.station, w.tagText};
                    return offered;
                },
                [window](const QList<TagWearer>& offered) { window->setWearers(offered); });
        }
        return tool;
    };
    // Both callbacks must be set on the context before the factory is made from it below.
    HistoryToolContext context(worker, options.folders, clock);
    // The viewer on a stored download's copy, named by its instrument and time and with the
    // session asked for selected.
    context.openDataLog = [&options, &clock](QWidget* parent, const DataLogToShow& log) {
        DataMemoryViewer viewer(RunSettings(options), options.folders, clock, parent,
                                options.messages);
        viewer.setDataLog(log);
        viewer.showModal();
    };
    context.openIncident = [&options, &clock, &worker](QWidget* parent, const Incident& incident) {
        ShowIncidentWindow(parent, incident, RunSettings(options), options.folders, clock,
                           KnownTechnician(worker.config().technicianFile), options.messages);
    };
    options.tools.history = HistoryToolFactory(context);

    // Folder and messages are copied now, so later changes to options do not reach this callback.
    options.importDataLogs = [&worker, folder = options.folders.dataLog(),
                              messages = options.messages](QWidget* parent) -> QString {
        const QStringList picked = PickDataLogsToImport(parent, folder);
        if (picked.isEmpty())
            return {};
        const QString text = ImportDataLogsWithProgress(parent, worker, picked, messages);
        // An open History tool shows what came in.
        if (auto* history = parent ? parent->findChild<HistoryWindow*>() : nullptr)
            history->refresh();
        return text;
    };
    options.chooseTechnician = [&worker, messages = options.messages](QWidget* parent) {
        // Tells Cancel from an empty name. Both return an empty text, but an empty name is a valid
        // answer.
        bool ok = false;
        const QString name = QInputDialog::getText(
            parent, QStringLiteral("Technician"),
            QStringLiteral("Name recorded with every action (empty: the login name):"),
            QLineEdit::Normal, TechnicianName(worker.config().technicianFile), &ok);
        if (!ok)
            return;
        QString error;
        // Saving comes first: if it fails, the worker keeps its present name.
        if (!SaveTechnicianName(worker.config().technicianFile, name, &error)) {
            messages.show(error, DialogKind::Error, DialogButton::OK);
            return;
        }
        // A name made only of spaces reaches the worker as empty.
        worker.setTechnician(name.trimmed());
    };
    // The counts are asked on the history thread; the status bar shows what is known meanwhile
    // and each answer as it comes.
    worker.setStatusQuestion(
        [&clock](HistoryRecorder& recorder) { return HistoryStatusText(recorder, clock); });
    options.historyStatus = [&worker] {
        worker.requestStatus();
        return worker.statusText();
    };
    options.followHistoryStatus = [&worker](QObject* window,
                                            std::function<void(const QString&)> show) {
        // With the window as context object, Qt drops the connection when the window is destroyed
        // and calls show in the window's thread.
        QObject::connect(&worker, &HistoryWorker::statusChanged, window, std::move(show));
    };
}

}  // namespace vek
