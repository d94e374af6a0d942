// veklink: the window program. The main window runs the start-up; closing it ends the program.
#include "app/historysetup.h"
#include "app/options.h"
#include "instrument/instrumentwindow.h"
#include "shell/mainwindow.h"
#include "core/paths.h"
#include "core/program.h"
#include "core/settings.h"
#include "core/version.h"
#include "viewer/datamemoryviewer.h"
#include "viewer/report.h"
#include "tagwriter/tagwriterwindow.h"

#include <QApplication>
#include <QFileInfo>
#include <QTimer>
#include <cstdio>

int main(int argc, char* argv[])
{
    // Read before the application object exists, so that a wrong command line is reported
    // without a display.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const vek::ProgramArguments args = vek::ParseProgramArguments(arguments);
    // Help and version that did not reach their reader are no success (a full disk, a closed
    // output).
    const auto print = [](const QString& text) {
        std::fputs(qPrintable(text), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 3;
    };
    if (args.help)
        return print(vek::ProgramUsage());
    if (args.version)
        return print(QStringLiteral("veklink %1\n").arg(QLatin1String(vek::kProgramVersion)));
    if (!args.ok) {
        std::fprintf(stderr, "veklink: %s\nTry 'veklink --help'.\n", qPrintable(args.error));
        return 2;
    }
    if (vek::DisplayMissing(arguments, QProcessEnvironment::systemEnvironment())) {
        std::fprintf(stderr, "%s\n", qPrintable(vek::NoDisplayMessage()));
        return 1;
    }

    vek::QuietRuntimeFolderNotice();
    QApplication app(argc, argv);
    vek::SetProgramIdentity();

    // The folders, the clock and the messages of this run, handed to every window that needs them.
    const vek::Folders folders = vek::DefaultFolders();
    const vek::SystemClock clock;
    const vek::Messages messages;
    vek::MainWindowOptions options(folders);
    options.messages = messages;
    options.tools.instrument = vek::InstrumentToolFactory(folders, clock);
    options.tools.tagWriter = vek::TagWriterToolFactory();
    options.linkChoice = args.linkChoice;
    options.iniPath =
        args.iniPath.isEmpty() ? QString() : QFileInfo(args.iniPath).absoluteFilePath();
    options.iniNamed = !args.iniPath.isEmpty();
    // The settings file, read once for the run: the window, the history and the notices below.
    options.startup =
        vek::ReadStartup(options.iniPath, options.iniNamed, options.linkChoice, folders);
    const vek::VekSettings& runSettings = options.startup->settings;
    options.openDataLog = [&folders, &clock, &messages](QWidget* parent, const QString& path,
                                                        const vek::VekSettings& settings) {
        vek::DataMemoryViewer viewer(settings, folders, clock, parent, messages);
        viewer.setFileName(path);
        viewer.showModal();
    };
    options.dataLogProblem = [](const QString& path) { return vek::DataLogFileProblem(path); };
    // The history works on a thread of its own, so that the window never waits on the database;
    // the records that waited for it are written at start. Its end, after the window's, waits a
    // few seconds for the records in flight and leaves the rest in the queue file.
    vek::HistoryWorker history(vek::HistoryConfigFor(QString(), runSettings, folders));
    // Settings values that are replaced by another are said once, when the window is up.
    const QStringList notices = runSettings.noticeTexts();
    vek::SetUpHistory(history, options, clock);
    vek::SetUpIncidents(history, options, clock);
    vek::SyncHistoryAtStart(history);
    vek::MainWindow mainForm(options);
    mainForm.updateHistoryStatus();
    mainForm.showMaximized();
    if (!notices.isEmpty())
        QTimer::singleShot(0, &mainForm, [messages, notices] {
            messages.show(notices.join(QLatin1Char('\r')), vek::DialogKind::Warning,
                          vek::DialogButton::OK);
        });
    // The toolkit has taken its own options out of the arguments by now.
    const QString startFile = vek::ParseProgramArguments(QApplication::arguments()).dataLogPath;
    if (!startFile.isEmpty())
        QTimer::singleShot(0, &mainForm,
                           [&mainForm, startFile] { mainForm.openDataLog(startFile); });
    return app.exec();
}
