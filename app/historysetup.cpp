#include "app/historysetup.h"

#include "core/paths.h"
#include "history/historywindow.h"
#include "instrument/instrumentwindow.h"
#include "tagwriter/tagwriterwindow.h"
#include "ui/msgdialog.h"

#include <QFileDialog>
#include <QInputDialog>

namespace vek {

void SetUpHistory(HistoryRecorder& recorder, MainWindowOptions& options, const Clock& clock)
{
    if (!recorder.enabled())
        return;
    // The instrument window's flows record every action.
    const ToolFactory instrument = options.tools.of(ToolKind::Instrument);
    options.tools.instrument = [instrument, &recorder](ToolHost& host, Channel& channel,
                                                       const VekSettings& settings) -> ToolWindow* {
        ToolWindow* tool = instrument(host, channel, settings);
        if (auto* window = qobject_cast<InstrumentWindow*>(tool))
            window->Flows().setRecorder(&recorder);
        return tool;
    };
    const ToolFactory tagWriter = options.tools.of(ToolKind::TagWriter);
    options.tools.tagWriter = [tagWriter, &recorder](ToolHost& host, Channel& channel,
                                                     const VekSettings& settings) -> ToolWindow* {
        ToolWindow* tool = tagWriter(host, channel, settings);
        if (auto* window = qobject_cast<TagWriterWindow*>(tool))
            window->SetRecorder(&recorder);
        return tool;
    };
    const auto openDataLog = options.openDataLog;
    HistoryToolContext context(recorder, options.folders, clock);
    context.openDataLog = [openDataLog, &options](QWidget* parent, const QString& path) {
        if (openDataLog)
            openDataLog(
                parent, path,
                LoadSettings(options.iniPath.isEmpty() ? DefaultIniPath() : options.iniPath));
    };
    options.tools.history = HistoryToolFactory(context);

    options.importDataLogs = [&recorder, folder = options.folders.dataLog(),
                              messages = options.messages](QWidget* parent) {
        const QStringList files =
            QFileDialog::getOpenFileNames(parent, QStringLiteral("Import Data Logs"), folder,
                                          QStringLiteral("VEK DataLog (*.DataLog);;All files (*)"));
        if (files.isEmpty())
            return;
        ImportDataLogsWithProgress(parent, recorder, files, messages);
        // An open History tool shows what came in.
        if (auto* history = parent ? parent->findChild<HistoryWindow*>() : nullptr)
            history->Refresh();
    };
    options.chooseTechnician = [&recorder, messages = options.messages](QWidget* parent) {
        bool ok = false;
        const QString name = QInputDialog::getText(
            parent, QStringLiteral("Technician"),
            QStringLiteral("Name recorded with every action (empty: the login name):"),
            QLineEdit::Normal, TechnicianName(recorder.config().technicianFile), &ok);
        if (!ok)
            return;
        QString error;
        if (!SaveTechnicianName(recorder.config().technicianFile, name, &error)) {
            messages.show(error, DialogKind::Error, DialogButton::OK);
            return;
        }
        HistoryConfig config = recorder.config();
        config.technician = name.trimmed();
        recorder.setTechnician(config.technician);
    };
    options.historyStatus = [&recorder, &clock] { return HistoryStatusText(recorder, clock); };
}

}  // namespace vek
