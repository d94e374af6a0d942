// The "History" tool as a technician reaches it from the main window: the tool panel's button,
// File > "History" and File > "Import Data Logs…", and the status bar's counts after "Sync now"
// and an import run inside the tool; the tool filling the window at any size down to 1024x600.
#include "app/historysetup.h"
#include "connect/linkdrivers.h"
#include "core/paths.h"
#include "historyfixture.h"
#include "history/historywindow.h"
#include "shell/mainwindow.h"
#include "tagwriter/tagwriterwindow.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QAction>
#include <QApplication>
#include <QCompleter>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>

using namespace vek;
using namespace vek::test;

namespace {

// Answers the next file dialog with this path, from the dialog's own event loop. The path is
// typed into the name field: selectFile() leaves a field that has the focus alone, and the list
// is filled on a thread of its own.
void AnswerFileDialog(const QString& path, int triesLeft = 500)
{
    QTimer::singleShot(10, [path, triesLeft] {
        if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(path);
            else
                dialog->selectFile(path);
            static_cast<QDialog*>(dialog)->accept();  // QFileDialog::accept, as OK does
        } else if (triesLeft > 0) {
            AnswerFileDialog(path, triesLeft - 1);
        }
    });
}

}  // namespace

class HistoryShellTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    QString folder_;
    std::unique_ptr<HistoryWorker> recorder_;

    // The main window as the program builds it, with the history plugged in; its messages are
    // recorded.
    std::unique_ptr<MainWindow> newMainWindow(MessageRecorder& messages)
    {
        return newMainWindow(messages, *recorder_);
    }
    std::unique_ptr<MainWindow> newMainWindow(MessageRecorder& messages, HistoryWorker& worker)
    {
        MainWindowOptions options(Folders::at(dir_.filePath(QStringLiteral("data"))));
        options.messages = messages.messages();
        options.iniPath = dir_.filePath(QStringLiteral("veklink.ini"));
        WriteBytes(options.iniPath, "[Settings]\n");
        options.linkChoice = ParseLinkChoice(QStringLiteral("sim"));
        options.openDataLog = [](QWidget*, const QString&, const VekSettings&) {};
        options.tools.tagWriter = TagWriterToolFactory();
        SetUpHistory(worker, options, TheSystemClock());
        auto form = std::make_unique<MainWindow>(options);
        form->updateHistoryStatus();
        form->show();
        return form;
    }
    HistoryWindow* historyOf(MainWindow& form)
    {
        return qobject_cast<HistoryWindow*>(form.historyTool());
    }
    QString statusOf(MainWindow& form)
    {
        auto* label = form.findChild<QLabel*>(QStringLiteral("StatusHistory"));
        return label && label->isVisibleTo(&form) ? label->text() : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        folder_ = dir_.filePath(QStringLiteral("logs"));
        MakeWorkshopFolder(folder_);
        HistoryConfig config;
        config.address = ParseHistoryAddress(dir_.filePath(QStringLiteral("History.sqlite")));
        config.queuePath = dir_.filePath(QStringLiteral("queue.jsonl"));
        recorder_ = std::make_unique<HistoryWorker>(config);
    }

    void buttonAndMenusOpenTheTool()
    {
        MessageRecorder messages;
        auto form = newMainWindow(messages);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));

        QTest::mouseClick(form->historyButton, Qt::LeftButton);
        HistoryWindow* history = historyOf(*form);
        QVERIFY(history);
        QVERIFY(history->isVisible());
        QTRY_VERIFY(!history->isWaiting());
        QCOMPARE(history->instrumentTable->rowCount(), 0);

        // File > "Import Data Logs…" while the tool is open: the tool shows what came in.
        AnswerFileDialog(folder_ + QStringLiteral("/1001_20260310_0915.DataLog"));
        form->importDataLogsAction->trigger();
        QCOMPARE(messages.count(), 1);
        QVERIFY2(messages.last().text.startsWith(
                     QLatin1String("Imported 1 data log: 2 new sessions, 0 already known")),
                 qPrintable(messages.last().text));
        QTRY_COMPARE(history->instrumentTable->rowCount(), 1);

        // Another tool closes it; File > "History" brings a new one with the same history.
        form->instrumentAction->trigger();
        QVERIFY(!form->historyTool());
        form->historyAction->trigger();
        QVERIFY(historyOf(*form));
        QTRY_COMPARE(historyOf(*form)->instrumentTable->rowCount(), 1);
    }

    // The tool takes the client area and follows the window's size; on a 1024x600 screen the
    // window fits with its status bar and every button of the tool in sight. Its mnemonics are
    // clear of the menu bar's.
    void toolFillsTheWindowAtEverySize_data()
    {
        QTest::addColumn<QSize>("size");
        QTest::newRow("1400x900") << QSize(1400, 900 - 30);
        QTest::newRow("1024x600") << QSize(1024, 600 - 30);  // a window manager's title bar
    }
    void toolFillsTheWindowAtEverySize()
    {
        QFETCH(QSize, size);
        MessageRecorder messages;
        auto form = newMainWindow(messages);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        form->historyAction->trigger();
        HistoryWindow* history = historyOf(*form);
        QVERIFY(history);
        QTRY_VERIFY(!history->isWaiting());
        QVERIFY(form->minimumSizeHint().width() <= 1024);
        QVERIFY(form->minimumSize().height() <= size.height());
        form->resize(size);
        QTRY_COMPARE(form->size(), size);
        QTRY_COMPARE(history->width(), form->centralWidget()->width());
        QCOMPARE(history->mapTo(form.get(), QPoint(0, 0)),
                 form->centralWidget()->mapTo(form.get(), QPoint(0, 0)));
        QCOMPARE(history->height(), form->centralWidget()->height());
        const QRect inside = form->rect();
        QVERIFY(form->statusBar()->isVisible());
        QVERIFY(inside.contains(form->statusBar()->geometry()));

        QSet<QString> menuKeys;
        for (QAction* menu : form->menuBar()->actions())
            menuKeys.insert(QKeySequence::mnemonic(menu->text()).toString());
        for (int page = 0; page < history->pages->count(); ++page) {
            history->pages->setCurrentIndex(page);
            for (QPushButton* button : history->findChildren<QPushButton*>()) {
                if (!button->isVisibleTo(history))
                    continue;
                const QRect at(button->mapTo(form.get(), QPoint(0, 0)), button->size());
                QVERIFY2(inside.contains(at), qPrintable(button->text()));
                const QString key = QKeySequence::mnemonic(button->text()).toString();
                QVERIFY2(!key.isEmpty() && !menuKeys.contains(key), qPrintable(button->text()));
            }
        }
        // Another tool keeps its designed size.
        form->instrumentAction->trigger();
        QVERIFY(form->instrumentTool());
        QVERIFY(form->instrumentTool()->width() < form->centralWidget()->width());
    }

    void statusBarFollowsSyncAndImportInTheTool()
    {
        MessageRecorder messages;
        // A service two years ago waits in the queue, as when the database could not be reached.
        HistoryRecord test = ServiceDone(recorder_->newRecord(HistoryKind::ServiceRecord),
                                         QStringLiteral("1002"), QDate::currentDate().addYears(-2));
        QString error;
        QVERIFY2(HistoryQueue(recorder_->config().queuePath).append(test, &error),
                 qPrintable(error));

        auto form = newMainWindow(messages);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_COMPARE(statusOf(*form), QStringLiteral("History: 1 record waiting"));
        QTest::mouseClick(form->historyButton, Qt::LeftButton);
        HistoryWindow* history = historyOf(*form);
        QVERIFY(history);

        QTest::mouseClick(history->syncButton, Qt::LeftButton);
        QTRY_COMPARE(statusOf(*form), QStringLiteral("History: 1 instrument overdue"));
        QVERIFY(form->fileMenu->menuAction()->isEnabled());

        // Meanwhile another program queued a record; the import's end reads the counts again.
        test.key += QStringLiteral("-other");
        test.instrument.serial = QStringLiteral("20345");
        QVERIFY(HistoryQueue(recorder_->config().queuePath).append(test, &error));
        AnswerFileDialog(folder_);
        QTest::mouseClick(history->importButton, Qt::LeftButton);
        QVERIFY2(messages.last().text.contains(QLatin1String("1 unreadable")),
                 qPrintable(messages.last().text));
        QTRY_COMPARE(history->instrumentTable->rowCount(), 3);
        QTRY_COMPARE(statusOf(*form),
                     QStringLiteral("History: 1 instrument overdue, 1 record waiting"));
        QVERIFY(form->fileMenu->menuAction()->isEnabled());
    }

    // The tag writer opened from the main window offers the roster's wearers, which its host
    // reads on the history thread.
    void tagWriterIsOfferedTheRoster()
    {
        recorder_->post([](HistoryRecorder& recorder, const HistoryReply&) {
            QString error;
            int written = 0;
            if (HistoryStore* store = recorder.store(&error))
                WorkshopStore(*store).writeAll(
                    {WearerRecord(recorder.newRecord(HistoryKind::Wearer),
                                  Wearer{QStringLiteral("Anna Berg"), QStringLiteral("W-1"),
                                         QStringLiteral("North"), QStringLiteral("ANNA B")})},
                    &written, &error);
        });
        MessageRecorder messages;
        auto form = newMainWindow(messages);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTRY_VERIFY(form->tagWriterButton->isEnabled());
        QTest::mouseClick(form->tagWriterButton, Qt::LeftButton);
        auto* tagWriter = form->findChild<TagWriterWindow*>();
        QVERIFY(tagWriter);
        QCompleter* wearers = tagWriter->wearerCompleter();
        QTRY_COMPARE(wearers->model()->rowCount(), 1);
        wearers->setCompletionPrefix(QStringLiteral("berg"));
        QCOMPARE(wearers->currentCompletion(), QStringLiteral("ANNA B"));
    }

    // File > "Import Data Logs…" and the tool's button take files and folders alike, and the
    // status bar's "Last action" says what each import did.
    void eitherWayInTakesFilesAndFolders()
    {
        QTemporaryDir dir;
        const QString logs = dir.filePath(QStringLiteral("logs"));
        MakeWorkshopFolder(logs);
        HistoryConfig config;
        config.address = ParseHistoryAddress(dir.filePath(QStringLiteral("History.sqlite")));
        config.queuePath = dir.filePath(QStringLiteral("queue.jsonl"));
        HistoryWorker worker(config);
        MessageRecorder messages;
        auto form = newMainWindow(messages, worker);
        QVERIFY(QTest::qWaitForWindowExposed(form.get()));
        QTest::mouseClick(form->historyButton, Qt::LeftButton);
        HistoryWindow* history = historyOf(*form);
        QVERIFY(history);

        const auto lastAction = [&] { return form->outcomeLabel->text(); };
        AnswerFileDialog(logs + QStringLiteral("/1002_20260310_0915.DataLog"));
        QTest::mouseClick(history->importButton, Qt::LeftButton);
        QCOMPARE(lastAction(),
                 QStringLiteral("Imported 1 data log: 2 new sessions, 0 already known, "
                                "0 unreadable"));
        AnswerFileDialog(logs);
        form->importDataLogsAction->trigger();
        QCOMPARE(lastAction(),
                 QStringLiteral("Imported 5 data logs: 7 new sessions, 1 already known, "
                                "1 unreadable"));
        AnswerFileDialog(logs + QStringLiteral("/1001_20260310_0915.DataLog"));
        form->importDataLogsAction->trigger();
        QCOMPARE(lastAction(),
                 QStringLiteral("Imported 0 data logs: 0 new sessions, 1 already known, "
                                "0 unreadable"));
        AnswerFileDialog(logs);
        QTest::mouseClick(history->importButton, Qt::LeftButton);
        QCOMPARE(lastAction(),
                 QStringLiteral("Imported 0 data logs: 0 new sessions, 6 already known, "
                                "1 unreadable"));
        QTRY_VERIFY(!history->isWaiting());
        QTRY_COMPARE(history->instrumentTable->rowCount(), 3);
    }
};

QTEST_MAIN(HistoryShellTest)
#include "tst_historyshell.moc"
