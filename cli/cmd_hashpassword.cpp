// veklink-cli hash-password [--level 1|2]: the settings line for a password read from stdin.
#include "cli/cmd_flowsupport.h"
#include "core/access.h"

#include <cstdio>
#ifdef Q_OS_UNIX
#include <termios.h>
#include <unistd.h>
#endif

namespace vek {

namespace {

// On a terminal the password is asked for without being shown, and twice, since a typing error
// nobody saw would end up in the settings file. Elsewhere (a pipe) the first line is taken.
class HiddenInput {
public:
    // The echo goes off only when standard input is a terminal whose settings could be read and
    // set; otherwise active_ stays false and RunHashPassword reads one line without prompts.
    HiddenInput()
    {
#ifdef Q_OS_UNIX
        if (::isatty(STDIN_FILENO) && ::tcgetattr(STDIN_FILENO, &saved_) == 0) {
            termios quiet = saved_;
            quiet.c_lflag &= ~tcflag_t(ECHO);
            // ECHONL still echoes the line end, so "Repeat: " starts on a line of its own although
            // the typing is hidden. TCSAFLUSH drops what was typed before the echo went off.
            quiet.c_lflag |= ECHONL;
            active_ = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
        }
#endif
    }
    ~HiddenInput()
    {
#ifdef Q_OS_UNIX
        // Restored on every return of RunHashPassword, as the object is a local there; otherwise
        // the shell would be left without echo.
        if (active_)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved_);
#endif
    }
    // A copy would put the echo back as soon as it went, while the first object still counts on
    // hidden input.
    HiddenInput(const HiddenInput&) = delete;
    HiddenInput& operator=(const HiddenInput&) = delete;
    bool onTerminal() const
    {
        return active_;
    }

private:
#ifdef Q_OS_UNIX
    termios saved_{};
#endif
    bool active_ = false;
};

}  // namespace

int RunHashPassword(const QStringList& args, CliContext& ctx)
{
    int level = AccessFull;
    QStringList rest = args;
    while (!rest.isEmpty()) {
        const QString a = rest.takeFirst();
        if (a == QLatin1String("--level") && !rest.isEmpty()) {
            const QString v = rest.takeFirst();
            if (v != QLatin1String("1") && v != QLatin1String("2"))
                return CliUsageError(ctx, QStringLiteral("hash-password: --level takes 1 or 2"));
            level = v.toInt();
        } else {
            return CliUsageError(ctx, QStringLiteral("hash-password: unexpected argument ") + a);
        }
    }
    bool nul = false;
    // Made after the arguments are checked, so a usage error leaves the terminal untouched.
    HiddenInput hidden;
    const auto prompt = [&](const char* text) {
        if (!hidden.onTerminal())
            return;
        // Prompts go to stderr, which leaves stdout to the settings line; the flush is needed as
        // the text has no line end.
        ctx.err << text;
        ctx.err.flush();
    };
    prompt("Password: ");
    const std::optional<QString> password = ReadStdinLine(&nul);
    if (hidden.onTerminal() && password && !nul) {
        prompt("Repeat: ");
        bool again = false;
        // End of input or a NUL byte gives nullopt here, which differs from the first password
        // too, so `again` needs no test.
        if (ReadStdinLine(&again) != password) {
            ctx.errLine(QStringLiteral("hash-password: the two passwords differ"));
            return kExitUsage;
        }
    }
    // Tested before the empty case: a line with a NUL byte also comes back as nullopt and would be
    // reported as no password.
    if (nul) {
        ctx.errLine(QStringLiteral("hash-password: ") + NulPasswordMessage());
        return kExitUsage;
    }
    if (!password || password->isEmpty()) {
        ctx.errLine(QStringLiteral("hash-password: no password on standard input"));
        return kExitUsage;
    }
    const QString line = AccessHashLine(level, *password);
    if (line.isEmpty()) {
        ctx.errLine(QStringLiteral("hash-password: the password could not be hashed"));
        return kExitFailed;
    }
    ctx.outLine(line);
    ctx.errLine(QStringLiteral("Put this line into the section [Access] of the settings file."));
    return kExitOk;
}

}  // namespace vek
