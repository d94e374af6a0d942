#include "shell/mainwindow.h"

#include "connect/factory.h"
#include "connect/linkchoices.h"
#include "shell/interfaceboxdialog.h"
#include "core/paths.h"
#include "core/program.h"
#include "link/channel.h"
#include "shell/infodialog.h"
#include "shell/pictures.h"
#include "shell/passworddialog.h"
#include "ui/controls.h"
#include "ui/msgdialog.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QVBoxLayout>

namespace vek {

MainWindow::MainWindow(const MainWindowOptions& options, QWidget* parent)
    : QMainWindow(parent),
      openDataLog_(options.openDataLog),
      dataLogProblem_(options.dataLogProblem),
      options_(options),
      recent_(options.recentFilesPath.isEmpty() ? RecentFilesStorePath(options.folders)
                                                : options.recentFilesPath,
              [this](const QString& line) { LogLine(log_, line); }),
      channel_(std::make_unique<Channel>(nullptr))
{
    // Windows repaint and stay responsive while an answer is awaited; the tools' busy flags
    // keep a second action from starting meanwhile.
    channel_->setEventPump([] { QCoreApplication::processEvents(); });
    buildControls();
    startUp(options);
}

MainWindow::~MainWindow()
{
    shutdown();
}

void MainWindow::buildControls()
{
    setObjectName(QStringLiteral("MainForm"));
    setWindowTitle(QStringLiteral("Korvel Veltra.solutions VekLink"));

    mainMenu = menuBar();
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    fileMenu = mainMenu->addMenu(QStringLiteral("&File"));
    fileMenu->setObjectName(QStringLiteral("fileMenu"));
    instrumentAction =
        fileMenu->addAction(QStringLiteral("&VekLink"), this, &MainWindow::instrumentClicked);
    instrumentAction->setObjectName(QStringLiteral("instrumentAction"));
    tagWriterAction =
        fileMenu->addAction(QStringLiteral("&Tag Writer"), this, &MainWindow::tagWriterClicked);
    tagWriterAction->setObjectName(QStringLiteral("tagWriterAction"));
    buildDataLogMenu();
    buildHistoryControls();
    fileMenu->addSeparator();
    exitAction = fileMenu->addAction(QStringLiteral("E&xit"), this, &MainWindow::exitClicked);
    exitAction->setObjectName(QStringLiteral("exitAction"));
    optionsMenu = mainMenu->addMenu(QStringLiteral("&Options"));
    optionsMenu->setObjectName(QStringLiteral("optionsMenu"));
    changeUserAction = optionsMenu->addAction(QStringLiteral("Change &User"), this,
                                              &MainWindow::changeUserClicked);
    changeUserAction->setObjectName(QStringLiteral("changeUserAction"));
    connectBoxAction = optionsMenu->addAction(QStringLiteral("&Connect to Interface Box"), this,
                                              &MainWindow::connectBoxClicked);
    connectBoxAction->setObjectName(QStringLiteral("connectBoxAction"));
    interfaceBoxAction = optionsMenu->addAction(QStringLiteral("&Interface Box\u2026"), this,
                                                &MainWindow::interfaceBoxClicked);
    interfaceBoxAction->setObjectName(QStringLiteral("interfaceBoxAction"));
    technicianAction = optionsMenu->addAction(QStringLiteral("T&echnician\u2026"), this,
                                              &MainWindow::technicianClicked);
    technicianAction->setObjectName(QStringLiteral("technicianAction"));
    technicianAction->setVisible(bool(options_.chooseTechnician));
    helpMenu = mainMenu->addMenu(QStringLiteral("&Help"));
    helpMenu->setObjectName(QStringLiteral("helpMenu"));
    infoAction = helpMenu->addAction(QStringLiteral("&Info"), this, &MainWindow::infoClicked);
    infoAction->setObjectName(QStringLiteral("infoAction"));
    // F10 opens the menu bar, as on other desktops; Alt and the underlined letter work too.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("menuBarShortcut"));
    connect(menuKey, &QShortcut::activated, this, [this] {
        if (fileMenu->menuAction()->isEnabled())
            mainMenu->setActiveAction(fileMenu->menuAction());
    });

    // The client area: white, the panels are placed by placePanels.
    client_ = new QWidget(this);
    client_->setObjectName(QStringLiteral("clientArea"));
    client_->setAutoFillBackground(true);
    QPalette pal = client_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    client_->setPalette(pal);
    setCentralWidget(client_);
    client_->installEventFilter(this);

    toolButtonPanel = new Panel(client_);
    toolButtonPanel->setObjectName(QStringLiteral("toolButtonPanel"));
    toolButtonPanel->setBevel(Bevel::None);
    toolButtonPanel->setColor(Qt::white);
    toolButtonPanel->resize(643, 319);
    instrumentButton = new Button(toolButtonPanel);
    instrumentButton->setObjectName(QStringLiteral("instrumentButton"));
    instrumentButton->setPicture(ModulePicture(250));
    instrumentButton->setGeometry(42, 30, 255, 255);
    instrumentButton->setToolTip(ToolCaption(ToolKind::Instrument));
    instrumentButton->setAccessibleName(ToolCaption(ToolKind::Instrument));
    connect(instrumentButton, &Button::clicked, this, &MainWindow::instrumentClicked);
    tagWriterButton = new Button(toolButtonPanel);
    tagWriterButton->setObjectName(QStringLiteral("tagWriterButton"));
    tagWriterButton->setPicture(IdTagPicture(250));
    tagWriterButton->setGeometry(348, 30, 255, 255);
    tagWriterButton->setToolTip(ToolCaption(ToolKind::TagWriter));
    tagWriterButton->setAccessibleName(ToolCaption(ToolKind::TagWriter));
    connect(tagWriterButton, &Button::clicked, this, &MainWindow::tagWriterClicked);
    historyButton = new Button(QStringLiteral("History"), toolButtonPanel);
    historyButton->setObjectName(QStringLiteral("historyButton"));
    historyButton->setGeometry(42, 290, 561, 28);
    connect(historyButton, &Button::clicked, this, &MainWindow::historyClicked);

    dockPanel = new QWidget(client_);
    dockPanel->setObjectName(QStringLiteral("dockPanel"));
    dockPanel->hide();

    logPanel = new Panel(client_);
    logPanel->setObjectName(QStringLiteral("logPanel"));
    logPanel->setBevel(Bevel::None);
    auto* debugLayout = new QVBoxLayout(logPanel);
    debugLayout->setContentsMargins(5, 5, 5, 5);
    debugLayout->setSpacing(0);
    logTitle = new Label(QStringLiteral("Log"), logPanel);
    logTitle->setObjectName(QStringLiteral("logTitle"));
    logTitle->setFixedHeight(20);
    debugLayout->addWidget(logTitle);
    logView = new Memo(logPanel);
    logView->setObjectName(QStringLiteral("logView"));
    logView->setBorderVisible(false);
    logView->setReadOnly(true);
    logView->setLineWrapMode(QPlainTextEdit::NoWrap);
    logView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    logView->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    debugLayout->addWidget(logView);

    outcomeLabel = new QLabel(this);
    outcomeLabel->setObjectName(QStringLiteral("StatusOutcome"));
    linkLabel = new QLabel(this);
    linkLabel->setObjectName(QStringLiteral("StatusLink"));
    accessLabel = new QLabel(this);
    accessLabel->setObjectName(QStringLiteral("StatusAccess"));
    outcomeLabel->setToolTip(QStringLiteral("Last action"));
    linkLabel->setToolTip(QStringLiteral("Link"));
    accessLabel->setToolTip(QStringLiteral("Access level"));
    statusBar()->setObjectName(QStringLiteral("StatusBar"));
    statusBar()->addWidget(outcomeLabel, 1);
    statusBar()->addPermanentWidget(linkLabel);
    statusBar()->addPermanentWidget(accessLabel);

    resize(kDesignClientWidth,
           kDesignClientHeight + mainMenu->sizeHint().height() + statusBar()->sizeHint().height());
}

void MainWindow::updateStatusBar()
{
    const bool ready = channel_->boxReady() && channel_->hasBackend() && channel_->isOpen();
    // A box that went away stays reported until "Connect to Interface Box" finds one again.
    if (channel_->boxReady() && channel_->hasBackend() && channel_->deviceGone())
        linkLabel->setText(QStringLiteral("Interface box lost: ")
                           + channel_->backend().inUseText());
    else
        linkLabel->setText(ready ? channel_->backend().inUseText()
                                 : QStringLiteral("No interface box"));
    static const char* const levels[] = {"Basic", "Extended", "Full"};
    accessLabel->setText(QString::fromLatin1(levels[qBound(0, accessLevel_, 2)]));
}

void MainWindow::reportOutcome(const QString& text)
{
    outcomeLabel->setText(text);
    updateStatusBar();
}

void MainWindow::startUp(const MainWindowOptions& options)
{
    // Level, settings file, Debug, Version.
    accessLevel_ = 0;
    // The same start as veklink-cli's: settings file, then the link choice.
    const Startup start = options.startup ? *options.startup
                                          : ReadStartup(options.iniPath, options.iniNamed,
                                                        options.linkChoice, options.folders);
    settings_ = start.settings;
    link_ = start.link;
    linkRefused_ = start.linkRefused;
    const QString iniError = start.settingsError;
    logPanel->setVisible(settings_.debug);
    // The layout subtracts the log panel's height even when it is hidden.
    logPanel->setFixedHeight(settings_.debug ? kLogPanelHeight : 0);
    if (settings_.debug) {
        log_ = [memo = QPointer<Memo>(logView)](const QString& line) {
            if (memo)
                memo->appendLine(line);
        };
        channel_->setLog(log_);
    }
    for (const QString& note : start.notes)
        LogLine(log_, note);
    if (!iniError.isEmpty())
        options_.messages.show(
            QStringLiteral("The settings file cannot be read: ") + iniError
                + QStringLiteral("\rThe program starts with the default settings."),
            DialogKind::Error, DialogButton::OK);
    // The link, with its own messages.
    options_ = options;
    startLink();
    updateStatusBar();
    // No tool open; the picture buttons centred.
    instrument_ = nullptr;
    tagWriter_ = nullptr;
    placePanels();
    CreateWorkFolders(options_.folders);
}

void MainWindow::startLink()
{
    if (!link_ && !options_.backendFactory) {
        // A link choice in the settings file that names no link: no box for this run.
        LinkShutdown(*channel_);
        channel_->setBackend(nullptr);
        options_.messages.show(linkRefused_, DialogKind::Information, DialogButton::OK);
        return;
    }
    const LinkStartResult opened =
        OpenLink(*channel_, link_.value_or(DefaultLinkChoice()),
                 options_.backendFactory ? options_.backendFactory() : nullptr);
    for (const QString& detail : opened.details)
        LogLine(log_, QStringLiteral("Link: ") + detail);
    for (const QString& message : opened.messages)
        options_.messages.show(message, DialogKind::Information, DialogButton::OK);
}

void MainWindow::shutdown()
{
    if (shutDown_)
        return;
    shutDown_ = true;
    closeTool(instrument_);
    closeTool(tagWriter_);
    closeTool(history_);
    LinkShutdown(*channel_);
    // Nothing reaches the panel after the window has closed.
    log_ = {};
    channel_->setLog({});
}

void MainWindow::closeEvent(QCloseEvent* event)
{
    // An exchange in progress is never cut off: the window closes when the action ends. A read
    // or a download can be stopped on request, after its current read call; a write or a
    // service command runs to its end, so that the module is not left half-written.
    QPointer<ToolWindow> tool = currentTool();
    if (!shutDown_ && tool && tool->isBusy()) {
        event->ignore();
        if (closePending_)
            return;
        const QString action = tool->runningAction().isEmpty()
                                   ? QStringLiteral("the running action")
                                   : tool->runningAction();
        if (tool->canCancel()) {
            if (options_.messages.ask(
                    QStringLiteral("%1 is running. Stop it and close?").arg(action),
                    DialogKind::Confirmation, DialogButton::Yes | DialogButton::No,
                    DialogButton::No)
                != DialogResult::Yes)
                return;
        } else {
            options_.messages.show(
                QStringLiteral("VekLink closes when %1 has finished.").arg(action),
                DialogKind::Information, DialogButton::OK);
        }
        // The action may have ended while the question was open.
        if (tool && tool->isBusy()) {
            tool->cancelWork();
            closePending_ = true;
            return;
        }
    }
    shutdown();
    event->accept();
}

void MainWindow::toolBusyChanged(bool busy)
{
    fileMenu->menuAction()->setEnabled(!busy);
    optionsMenu->menuAction()->setEnabled(!busy);
    helpMenu->menuAction()->setEnabled(!busy);
    if (!busy) {
        updateStatusBar();
        updateHistoryStatus();
    }
    if (!busy && closePending_) {
        closePending_ = false;
        // Queued: the tool's action handler is still on the stack and returns first.
        QTimer::singleShot(0, this, &MainWindow::close);
    }
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize)
        placePanels();
    return QMainWindow::eventFilter(watched, event);
}

ToolWindow* MainWindow::currentTool() const
{
    if (instrument_)
        return instrument_;
    if (tagWriter_)
        return tagWriter_;
    if (history_)
        return history_;
    return nullptr;
}

void MainWindow::placePanels()
{
    const int cw = client_->width();
    const int ch = client_->height();
    const int logHeight = logPanel->height();
    logPanel->setGeometry(0, ch - logHeight, cw, logHeight);

    if (ToolWindow* tool = currentTool(); tool && tool->fillsHost()) {
        dockPanel->setGeometry(0, 0, cw, qMax(0, ch - logHeight));
        dockPanel->show();
    } else if (tool) {
        const QSize outer = tool->outerSize();
        // Never above or left of the client area: there the menu bar would cut the group captions.
        dockPanel->move(qMax(0, (cw - (outer.width() + 10)) / 2),
                        qMax(0, (ch - (outer.height() + 10) - logHeight) / 2));
        dockPanel->show();
    } else {
        dockPanel->hide();
    }
    toolButtonPanel->setVisible(dockPanel->isHidden());
    toolButtonPanel->move(qMax(0, (cw - toolButtonPanel->width()) / 2),
                          qMax(0, (ch - toolButtonPanel->height() - logHeight) / 2));
}

void MainWindow::closeTool(QPointer<ToolWindow>& tool)
{
    if (!tool)
        return;
    ToolWindow* window = tool;
    tool = nullptr;
    window->close();
    delete window;
}

void MainWindow::openTool(ToolKind kind)
{
    QPointer<ToolWindow>& chosen = toolSlot(kind);
    if (chosen)
        return;
    logView->clear();
    for (QPointer<ToolWindow>* other : {&instrument_, &tagWriter_, &history_})
        if (other != &chosen)
            closeTool(*other);
    // The last outcome belonged to the tool that went.
    outcomeLabel->clear();

    ToolWindow* tool = options_.tools.of(kind)(*this, *channel_, settings_);
    if (!tool)
        return;
    chosen = tool;
    if (tool->fillsHost()) {
        openFillingTool(tool);
        return;
    }
    // The client area holds the tool above the log panel at any window size.
    const QSize outer = tool->outerSize();
    client_->setMinimumSize(
        qMax(toolButtonPanel->width(), outer.width() + 10),
        qMax(toolButtonPanel->height(), outer.height() + 10) + logPanel->height());
    const QSize client = tool->clientSize();
    dockPanel->resize(client.width() + 5, client.height() + 5);
    placePanels();
    tool->dockInto(dockPanel);
    tool->show();
}

void MainWindow::openFillingTool(ToolWindow* tool)
{
    // Down to what the tool's layout needs, so that a low screen still shows the status bar.
    const QSize least = tool->minimumSizeHint().expandedTo(tool->minimumSize());
    client_->setMinimumSize(qMax(toolButtonPanel->width(), least.width()),
                            qMax(toolButtonPanel->height(), least.height()) + logPanel->height());
    // Grows towards the tool's own size where the screen has room; a maximised window stays so.
    if (!isMaximized() && !isFullScreen()) {
        const QSize extra = size() - client_->size();
        QSize wanted =
            (tool->clientSize() + QSize(0, logPanel->height()) + extra).expandedTo(size());
        if (const QScreen* shown = screen())
            wanted = wanted.boundedTo(shown->availableGeometry().size()
                                      - (frameGeometry().size() - size()));
        resize(wanted);
    }
    tool->dockInto(dockPanel);
    placePanels();
    tool->show();
    tool->setFocus(Qt::OtherFocusReason);
}

void MainWindow::instrumentClicked()
{
    openTool(ToolKind::Instrument);
}

void MainWindow::tagWriterClicked()
{
    openTool(ToolKind::TagWriter);
}

void MainWindow::exitClicked()
{
    close();
}

void MainWindow::changeUserClicked()
{
    accessLevel_ = ChooseAccessLevel(settings_, this, options_.messages);
    if (instrument_)
        instrument_->applyAccessLevel(accessLevel_);
    updateStatusBar();
}

void MainWindow::connectBoxClicked()
{
    if (currentTool() && currentTool()->isBusy())
        return;
    startLink();
    for (ToolWindow* tool : {instrument_.data(), tagWriter_.data()}) {
        if (tool)
            tool->boxReadyChanged();
    }
    updateStatusBar();
    reportOutcome(channel_->boxReady() ? QStringLiteral("Interface box connected")
                                       : QStringLiteral("No interface box"));
}

QString MainWindow::linkChoiceText() const
{
    return link_ ? link_->text() : QString();
}

void MainWindow::interfaceBoxClicked()
{
    if (currentTool() && currentTool()->isBusy())
        return;
    InterfaceBoxDialog dialog(AvailableLinks(), linkChoiceText(), this);
    if (dialog.exec() != QDialog::Accepted || dialog.choice().isEmpty())
        return;
    QString error;
    const std::optional<vek::LinkChoice> picked = ParseLinkChoice(dialog.choice(), &error);
    if (!picked) {
        options_.messages.show(error, DialogKind::Information, DialogButton::OK);
        return;
    }
    if (!RememberLinkChoice(options_.folders, picked->text(), &error))
        options_.messages.show(
            QStringLiteral("The choice could not be kept for later runs: ") + error,
            DialogKind::Warning, DialogButton::OK);
    // Picked now, used now; later runs take it unless --link or the Link key names another.
    options_.linkChoice = picked;
    link_ = picked;
    connectBoxClicked();
}

void MainWindow::infoClicked()
{
    InfoDialog info(*channel_, this, options_.messages);
    info.exec();
    updateStatusBar();
}

}  // namespace vek
