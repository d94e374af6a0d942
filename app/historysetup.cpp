#include "app/historysetup.h"

#include "core/paths.h"
#include "history/historywindow.h"
#include "instrument/instrumentwindow.h"
#include "tagwriter/tagwriterwindow.h"
#include "ui/msgdialog.h"

#include <QFileDialog>
#include <QInputDialog>

namespace vek {

void SetUpHistory(HistoryRecorder& recorder, MainWindowOptions& options)
{
    if (!recorder.enabled())
        return;
    // The instrument window's flows record every action.
    const ToolFactory instrument = GetToolFactory(ToolKind::Instrument);
    SetToolFactory(ToolKind::Instrument,
                   [instrument, &recorder](ToolHost& host, Channel& channel,
                                           const VekSettings& settings) -> ToolWindow* {
                       ToolWindow* tool = instrument(host, channel, settings);
                       if (auto* window = qobject_cast<InstrumentWindow*>(tool))
                           window->Flows().setRecorder(&recorder);
                       return tool;
                   });
    const ToolFactory tagWriter = GetToolFactory(ToolKind::TagWriter);
    SetToolFactory(ToolKind::TagWriter,
                   [tagWriter, &recorder](ToolHost& host, Channel& channel,
                                          const VekSettings& settings) -> ToolWindow* {
                       ToolWindow* tool = tagWriter(host, channel, settings);
                       if (auto* window = qobject_cast<TagWriterWindow*>(tool))
                           window->SetRecorder(&recorder);
                       return tool;
                   });
    const auto openDataLog = options.openDataLog;
    HistoryToolContext context;
    context.recorder = &recorder;
    context.openDataLog = [openDataLog, &options](QWidget* parent, const QString& path) {
        if (openDataLog)
            openDataLog(
                parent, path,
                LoadSettings(options.iniPath.isEmpty() ? DefaultIniPath() : options.iniPath));
    };
    RegisterHistoryTool(context);

    options.importDataLogs = [&recorder](QWidget* parent) {
        const QStringList files = QFileDialog::getOpenFileNames(
            parent, QStringLiteral("Import Data Logs"), DataLogFolder(),
            QStringLiteral("VEK DataLog (*.DataLog);;All files (*)"));
        if (files.isEmpty())
            return;
        ImportDataLogsWithProgress(parent, recorder, files);
        // An open History tool shows what came in.
        if (auto* history = parent ? parent->findChild<HistoryWindow*>() : nullptr)
            history->Refresh();
    };
    options.chooseTechnician = [&recorder](QWidget* parent) {
        bool ok = false;
        const QString name = QInputDialog::getText(
            parent, QStringLiteral("Technician"),
            QStringLiteral("Name recorded with every action (empty: the login name):"),
            QLineEdit::Normal, TechnicianName(), &ok);
        if (!ok)
            return;
        QString error;
        if (!SetTechnicianName(name, &error)) {
            ShowMessageDialog(error, mkError, mbOKOnly);
            return;
        }
        HistoryConfig config = recorder.config();
        config.technician = name.trimmed();
        recorder.setTechnician(config.technician);
    };
    options.historyStatus = [&recorder] { return HistoryStatusText(recorder); };
}

}  // namespace vek
