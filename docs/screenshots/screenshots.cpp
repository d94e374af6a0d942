// Walks through the windows of VekLink on the simulated box and saves a picture of each:
//   veklink-screenshots FOLDER
// Run it offscreen (QT_QPA_PLATFORM=offscreen) by scripts/screenshots.sh.
#include "instrument/instrumentwindow.h"
#include "shell/mainwindow.h"
#include "core/paths.h"
#include "tagwriter/tagwriterwindow.h"
#include "ui/controls.h"
#include "viewer/datamemoryviewer.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>

namespace {

QString g_folder;
int g_failures = 0;

void Save(QWidget* w, const QString& name)
{
    const QString path = g_folder + u'/' + name;
    if (!w->grab().save(path)) {
        std::fprintf(stderr, "cannot save %s\n", qPrintable(path));
        ++g_failures;
        return;
    }
    std::printf("%s\n", qPrintable(path));
}

// Runs `modal` for the first modal window of the given class that opens while `open` runs; a
// window of another class (a message) is saved as `otherName` and accepted.
void WithModal(const char* className, const std::function<void()>& open,
               const std::function<void(QWidget*)>& modal, const QString& otherName = QString())
{
    QTimer poll;
    poll.setInterval(300);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            return;
        QCoreApplication::processEvents();
        if (w->inherits(className)) {
            poll.stop();
            modal(w);
            return;
        }
        // A question is answered yes; a file dialog is cancelled.
        if (!otherName.isEmpty() && !w->inherits("QFileDialog"))
            Save(w, otherName);
        if (w->inherits("QFileDialog")) {
            qobject_cast<QDialog*>(w)->reject();
            return;
        }
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            if (b->text().remove(u'&') == QLatin1String("Yes")
                || b->text().remove(u'&') == QLatin1String("OK")) {
                b->click();
                return;
            }
        }
        w->close();
    });
    poll.start();
    open();
    poll.stop();
}

void Click(QWidget* root, const char* name)
{
    if (auto* b = root->findChild<QAbstractButton*>(QLatin1String(name)))
        b->click();
    else if (auto* w = root->findChild<QWidget*>(QLatin1String(name)))
        QMetaObject::invokeMethod(w, "click");
    QCoreApplication::processEvents();
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("VekLink"));
    if (app.arguments().size() != 2) {
        std::fprintf(stderr, "usage: veklink-screenshots FOLDER\n");
        return 2;
    }
    g_folder = app.arguments().at(1);
    QDir().mkpath(g_folder);

    // The log panel on, the folders in a scratch place: nothing is left beside the program.
    QTemporaryDir scratch;
    const QString ini = scratch.filePath(QStringLiteral("veklink.ini"));
    QFile f(ini);
    if (!f.open(QIODevice::WriteOnly) || f.write("[Settings]\nDebug=True\n") <= 0)
        return 1;
    f.close();

    vek::MainWindowOptions options(vek::Folders::at(scratch.path()));
    options.tools.instrument = vek::InstrumentToolFactory(options.folders, vek::TheSystemClock());
    options.tools.tagWriter = vek::TagWriterToolFactory();
    options.linkChoice = vek::ParseLinkChoice(QStringLiteral("sim"));
    options.iniPath = ini;
    vek::MainWindow main(options);
    main.resize(1000, 800);
    main.show();
    QCoreApplication::processEvents();
    Save(&main, QStringLiteral("main.png"));

    main.instrumentClicked();
    QCoreApplication::processEvents();
    Click(main.instrumentTool(), "readSettingsButton");
    Save(&main, QStringLiteral("instrument.png"));

    WithModal(
        "vek::DataMemoryViewer", [&] { Click(main.instrumentTool(), "showDataButton"); },
        [](QWidget* viewer) {
            viewer->resize(1000, 700);
            // The first session charted, as a technician sees it after one click.
            if (auto* form = qobject_cast<vek::DataMemoryViewer*>(viewer))
                form->sessionList->setSelectedRow(0);
            QCoreApplication::processEvents();
            Save(viewer, QStringLiteral("viewer.png"));
            viewer->close();
        },
        QStringLiteral("message.png"));

    main.tagWriterClicked();
    QCoreApplication::processEvents();
    Click(main.tagWriterTool(), "readTagButton");
    Save(&main, QStringLiteral("tagwriter.png"));

    WithModal(
        "vek::InfoDialog", [&] { main.infoClicked(); },
        [](QWidget* info) {
            Save(info, QStringLiteral("info.png"));
            info->close();
        });
    WithModal(
        "vek::PasswordDialog", [&] { main.changeUserClicked(); },
        [](QWidget* pwd) {
            Save(pwd, QStringLiteral("password.png"));
            pwd->close();
        });

    main.exitClicked();
    return g_failures == 0 ? 0 : 1;
}
