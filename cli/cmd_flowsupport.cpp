/*
 * Gives the instrument commands their link, progress on stderr, cancelling by signal and the
 * password check. CliInstrumentSession opens the link, then builds the flows and the history on
 * it, and takes them down in reverse. CliProgress hooks itself into those flows and unhooks in its
 * destructor, so it must be gone before the session is. While a link is open, ctx.linkTrouble
 * points into its channel, and the error printers use it to add the link's state to a
 * communication error.
 */
#include "cli/cmd_flowsupport.h"

#include "cli/jsonout.h"
#include "connect/factory.h"
#include "core/access.h"
#include "core/numbertext.h"
#include "core/paths.h"
#include "link/channel.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

#include <csignal>
#include <cstdio>
#ifdef Q_OS_WIN
#include <io.h>
#define VEK_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define VEK_ISATTY(f) isatty(fileno(f))
#endif

namespace vek {

// Progress is redrawn with '\r', which works on a terminal but would pile up in a redirected
// stderr.
bool ShowsProgress(const CliContext& ctx)
{
    return !ctx.quiet && VEK_ISATTY(stderr);
}

// Returns an empty function when no progress is to be shown, so the receiver must test it before a
// call. The result refers to ctx and must not outlive it.
std::function<bool(int, int)> CountProgress(CliContext& ctx, const QString& label)
{
    if (!ShowsProgress(ctx))
        return {};
    return [&ctx, label](int done, int total) {
        ctx.err << QStringLiteral("\r%1: %2 of %3").arg(label, FigureText(done), FigureText(total));
        ctx.err.flush();
        return true;
    };
}

// Does not know whether a count was printed, so it belongs after a counted run only; elsewhere it
// would leave a blank line.
void EndCountProgress(CliContext& ctx)
{
    if (ShowsProgress(ctx)) {
        // Before what the command prints next on stdout.
        ctx.err << '\n';
        ctx.err.flush();
    }
}

// linkTrouble holds a bare pointer to the channel, so it is cleared before the channel goes. ctx_
// is set only by a successful open, channel_ also by a failed one, hence the two separate tests.
CliLink::~CliLink()
{
    if (ctx_)
        ctx_->linkTrouble = nullptr;
    if (channel_)
        LinkShutdown(*channel_);
}

bool CliLink::open(CliContext& ctx, const VekSettings&, int* exitCode)
{
    // Read once and kept in ctx; a startup already there is used as it is.
    if (!ctx.startup)
        ctx.startup = ReadStartup(ctx.iniPath, !ctx.iniPath.isEmpty(), ctx.link, ctx.folders);
    channel_ = std::make_unique<Channel>(nullptr);
    // Set before OpenLink, so the log is in place while the link opens.
    channel_->setLog(ctx.logSink);
    if (!ctx.startup->link) {
        ctx.errLine(ctx.startup->linkRefused);
        *exitCode = kExitUsage;
        return false;
    }
    const LinkStartResult opened = OpenLink(*channel_, *ctx.startup->link);
    if (!opened.boxReady) {
        // Taken by value because replace() edits in place. A bare '\r' would send the terminal
        // back to the line's start and overprint it.
        for (QString message : opened.messages)
            ctx.errLine(message.replace(QLatin1Char('\r'), QLatin1Char('\n')));
        // The system's own words, for whoever has to dig further.
        if (ctx.log) {
            for (const QString& detail : opened.details)
                ctx.errLine(QStringLiteral("System error: ") + detail);
        }
        *exitCode = kExitFailed;
        return false;
    }
    // Set only now, so a failed open leaves nothing in ctx that points to this channel.
    ctx_ = &ctx;
    ctx.linkTrouble = [channel = channel_.get()] { return LinkTroubleText(*channel); };
    return true;
}

CliInstrumentSession::CliInstrumentSession(CliContext& ctx)
    : ctx_(ctx), settings_(LoadCliSettings(ctx))
{
}

CliInstrumentSession::~CliInstrumentSession()
{
    // The history takes its hands off the flows before they go, the link goes last.
    history_.reset();
    flows_.reset();
}

// On false, *exitCode is set and there are no flows yet; flows may be used only after true.
bool CliInstrumentSession::open(int* exitCode)
{
    if (!link_.open(ctx_, settings_, exitCode))
        return false;
    flows_ = std::make_unique<InstrumentFlows>(link_.channel(), ctx_.folders, *ctx_.clock);
    history_ = std::make_unique<CliHistory>(ctx_, *flows_);
    return true;
}

namespace {

// A signal handler may do very little; writing a volatile sig_atomic_t is allowed. The handler
// just sets this flag, and the flows ask for it through their cancel check.
volatile std::sig_atomic_t g_signalRaised = 0;

void OnCancelSignal(int)
{
    g_signalRaised = 1;
}

using SignalHandler = void (*)(int);
// Held in globals, so only one CliCancelOnSignal may live at a time: a second would save
// OnCancelSignal as the handler to restore.
SignalHandler g_previousInt = SIG_DFL;
SignalHandler g_previousTerm = SIG_DFL;

// The wait panel's words with the percentage the bar shows there.
QString ProgressLine(const FlowProgress& p)
{
    // Padded to three characters, so 7, 42 and 100 take the same width and the text after them
    // stays in place.
    QString line = ProgressStepText(p) + QStringLiteral("  %1 %").arg(p.percent(), 3);
    const QString left = TimeLeftText(p);
    if (!left.isEmpty())
        line += QStringLiteral("  ") + left;
    return line;
}

}  // namespace

// Changes only the progress hook and keeps the others as they were. The hook captures this, so the
// destructor has to take it out again.
CliProgress::CliProgress(CliContext& ctx, InstrumentFlows& flows) : ctx_(ctx), flows_(flows)
{
    if (!ShowsProgress(ctx_))
        return;
    InstrumentFlows::Hooks hooks = flows_.hooks();
    hooks.progress = [this](const FlowProgress& p) {
        const QString line = ProgressLine(p);
        // One line, rewritten: pad over what a longer line left.
        ctx_.err << '\r' << line.leftJustified(width_);
        ctx_.err.flush();
        // Keeps the widest line so far: after one of 40 characters, a line of 30 is padded with 10
        // spaces.
        width_ = qMax(width_, int(line.size()));
        shown_ = true;
    };
    flows_.setHooks(std::move(hooks));
}

CliProgress::~CliProgress()
{
    finish();
    InstrumentFlows::Hooks hooks = flows_.hooks();
    hooks.progress = nullptr;
    flows_.setHooks(std::move(hooks));
}

// Does nothing when no progress line is open, so it may be called before each message and again by
// the destructor.
void CliProgress::finish()
{
    if (!shown_)
        return;
    shown_ = false;
    width_ = 0;
    ctx_.err << '\n';
    ctx_.err.flush();
}

CliCancelOnSignal::CliCancelOnSignal(InstrumentFlows& flows)
{
    // Cleared before the handlers are in place: an old signal does not cancel this run, and a new
    // one is not wiped out.
    g_signalRaised = 0;
    g_previousInt = std::signal(SIGINT, OnCancelSignal);
    g_previousTerm = std::signal(SIGTERM, OnCancelSignal);
    flows.setCancelCheck([] { return g_signalRaised != 0; });
}

CliCancelOnSignal::~CliCancelOnSignal()
{
    // SIG_ERR means the earlier std::signal call failed; it is not a handler, so the default is
    // restored instead.
    std::signal(SIGINT, g_previousInt == SIG_ERR ? SIG_DFL : g_previousInt);
    std::signal(SIGTERM, g_previousTerm == SIG_ERR ? SIG_DFL : g_previousTerm);
}

bool CliCancelOnSignal::raised()
{
    return g_signalRaised != 0;
}

// Removes each occurrence, so the command's own parsing does not meet the option.
bool TakePasswordStdinOption(QStringList& args)
{
    return args.removeAll(QStringLiteral("--password-stdin")) > 0;
}

// Gives nullopt at the end of input and for a line with a NUL; holdsNul tells the two apart. A
// bare line break gives an empty string.
std::optional<QString> ReadStdinLine(bool* holdsNul)
{
    if (holdsNul)
        *holdsNul = false;
    // Byte by byte: a line reader built on C strings would end the line at a NUL unseen.
    QByteArray line;
    // An int, because EOF must stay distinct from the byte 0xFF.
    int c = 0;
    while ((c = std::fgetc(stdin)) != EOF) {
        line.append(char(c));
        if (c == '\n')
            break;
    }
    if (line.isEmpty())
        return std::nullopt;
    while (line.endsWith('\n') || line.endsWith('\r'))
        line.chop(1);
    // A NUL would end the password early wherever it meets C text; such a line is no password.
    if (line.contains('\0')) {
        if (holdsNul)
            *holdsNul = true;
        return std::nullopt;
    }
    return QString::fromUtf8(line);
}

QString NulPasswordMessage()
{
    return QStringLiteral("The password on standard input holds a NUL byte; it is refused.");
}

// With fromStdin the environment variable is not looked at, even when standard input gives no
// line. Returns kExitOk only when the password's level reaches needed.
int RequireAccessLevel(CliContext& ctx, const VekSettings& settings, int needed, bool fromStdin)
{
    std::optional<QString> password;
    if (fromStdin) {
        bool nul = false;
        password = ReadStdinLine(&nul);
        if (nul) {
            ctx.errLine(NulPasswordMessage());
            return kExitUsage;
        }
    } else if (qEnvironmentVariableIsSet("VEKLINK_PASSWORD")) {
        password = qEnvironmentVariable("VEKLINK_PASSWORD");
    }
    // Without a hash that could grant the level no password can: say that, not "invalid".
    const bool levelSet = needed <= AccessExtended
                              ? !settings.level1Hash.isEmpty() || !settings.level2Hash.isEmpty()
                              : !settings.level2Hash.isEmpty();
    // Up to AccessExtended either hash will do, since a higher level passes the check below too.
    if (!levelSet) {
        ctx.errLine(QStringLiteral("No password is set for level %1 in %2.")
                        .arg(needed)
                        .arg(QDir::toNativeSeparators(ctx.settingsPath())));
        return kExitAccess;
    }
    if (!password) {
        ctx.errLine(
            QStringLiteral("This needs access level %1: give the password in VEKLINK_PASSWORD "
                           "or on standard input with --password-stdin.")
                .arg(needed));
        return kExitAccess;
    }
    // AccessBasic is what an entry that matches no password gives. A valid password of too low a
    // level gets its own message below.
    const int level = AccessLevelForEntry(*password, settings);
    if (level == AccessBasic) {
        ctx.errLine(QString::fromLatin1(kInvalidPasswordMessage));
        return kExitAccess;
    }
    if (level < needed) {
        ctx.errLine(QStringLiteral("This needs access level %1; the password grants level %2.")
                        .arg(needed)
                        .arg(level));
        return kExitAccess;
    }
    return kExitOk;
}

VekSettings LoadCliSettings(const CliContext& ctx)
{
    const VekSettings settings = ctx.settings();
    CreateWorkFolders(ctx.folders);
    return settings;
}

void PrintLinkTrouble(CliContext& ctx)
{
    const QString trouble = ctx.linkTrouble ? ctx.linkTrouble() : QString();
    if (!trouble.isEmpty())
        ctx.errLine(trouble);
}

void PrintCommunicationError(CliContext& ctx)
{
    ctx.errLine(QString::fromLatin1(kCommunicationError));
    PrintLinkTrouble(ctx);
}

// The link's trouble is told once: the first communication error goes through
// PrintCommunicationError, later ones are printed as plain lines.
void PrintFlowMessages(CliContext& ctx, const QList<FlowMessage>& messages)
{
    bool troubleTold = false;
    for (const FlowMessage& m : messages) {
        QString text = m.text;
        if (text == QLatin1String(kCommunicationError) && !troubleTold) {
            PrintCommunicationError(ctx);
            troubleTold = true;
            continue;
        }
        ctx.errLine(text.replace(QLatin1Char('\r'), QLatin1Char('\n')));
    }
}

}  // namespace vek
