/*
 * Reads a data log file for a command and sorts its arguments into file, session choice and the
 * command's own options. ParseSessionArgs hands a usage error back in problem, while
 * ReadDataLogForCli prints a read failure itself, so the caller has only the first kind left to
 * print.
 */
#include "cli/cmd_datalogsupport.h"

namespace vek {

bool ReadDataLogForCli(const QString& path, CliContext& ctx, LoadedDataLog* out)
{
    QString error;
    if (!ReadDataMemoryFile(path, &out->bytes, &error)) {
        ctx.errLine(error);
        return false;
    }
    out->content = LoadDataMemory(out->bytes, path);
    return true;
}

SessionArgs ParseSessionArgs(const QString& command, const QStringList& args,
                             const SessionArgOption& option)
{
    SessionArgs s;
    const QString prefix = command + QStringLiteral(": ");
    bool sessionGiven = false;
    // Stops at the first problem, so the earliest mistake is the one told.
    for (qsizetype i = 0; i < args.size() && s.problem.isEmpty(); ++i) {
        const QString& a = args.at(i);
        // An option left without a value, such as a closing --session, falls through to
        // "unexpected argument".
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--all")) {
            s.all = true;
        } else if (a == QLatin1String("--session") && hasValue) {
            // A second one would silently win over the first.
            if (sessionGiven) {
                s.problem = prefix + QStringLiteral("--session is given twice");
                break;
            }
            bool ok = false;
            s.session = args.at(++i).toInt(&ok);
            if (!ok)
                s.problem = prefix + QStringLiteral("--session needs a number");
            sessionGiven = true;
        } else if (hasValue && option(a, args.at(i + 1), &s.problem)) {
            ++i;
        } else if (a.startsWith(QLatin1String("--")) || !s.path.isEmpty()) {
            s.problem = prefix + QStringLiteral("unexpected argument ") + a;
        } else {
            s.path = a;
        }
    }
    if (!s.problem.isEmpty())
        return s;
    // s.all == sessionGiven holds when both or neither were given, so exactly one of them passes.
    if (s.path.isEmpty())
        s.problem = prefix + QStringLiteral("no file given");
    else if (s.all == sessionGiven)
        s.problem = prefix + QStringLiteral("give either --session N or --all");
    return s;
}

}  // namespace vek
