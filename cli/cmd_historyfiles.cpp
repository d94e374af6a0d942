#include "cli/cmd_historyfiles.h"

#include "core/numbertext.h"
#include "history/historycopy.h"

#include <QDir>

namespace vek {

int HistoryBackup(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    QString out;
    for (const QString& a : args) {
        if (a.startsWith(QLatin1String("--")) || !out.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history backup: unexpected argument ") + a);
        out = a;
    }
    if (out.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history backup: no file given (OUT.sqlite)"));
    QString error;
    HistoryStore* store = recorder.store(&error);
    if (!store) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    const BackupOutcome b = BackupHistory(store->database(), out);
    if (b.fault != BackupFault::None) {
        ctx.Err(QStringLiteral("veklink-cli: ") + b.error);
        return b.fault == BackupFault::Output ? kExitInput : kExitFailed;
    }
    QStringList rows;
    for (const auto& [table, count] : b.tables)
        rows << QStringLiteral("%1 %2").arg(table, FigureText(count));
    ctx.Out(QStringLiteral("Backed up %1 to %2 (rows: %3)")
                .arg(store->database().address().display(), QDir::toNativeSeparators(out),
                     rows.join(QStringLiteral(", "))));
    return kExitOk;
}

int HistoryCopy(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
{
    QStringList args = argsIn;
    QString from, to;
    bool fromGiven = false;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a != QLatin1String("--from") && a != QLatin1String("--to"))
            return CliUsageError(ctx, QStringLiteral("history copy: unexpected argument ") + a);
        if (args.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history copy: %1 needs an address").arg(a));
        (a == QLatin1String("--from") ? from : to) = args.takeFirst();
        fromGiven = fromGiven || a == QLatin1String("--from");
    }
    if (to.trimmed().isEmpty())
        return CliUsageError(ctx, QStringLiteral("history copy: --to ADDRESS is needed"));
    const HistoryAddress source = fromGiven
                                      ? ParseHistoryAddress(from, DefaultHistoryFile(ctx.folders))
                                      : recorder.config().address;
    const HistoryAddress target = ParseHistoryAddress(to, DefaultHistoryFile(ctx.folders));
    for (const HistoryAddress* a : {&source, &target}) {
        if (!a->error.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history copy: ") + a->error);
        if (a->engine == HistoryEngine::Off)
            return CliUsageError(ctx, QStringLiteral("history copy: \"off\" is no database"));
    }
    if (SameHistoryDatabase(source, target))
        return CliUsageError(ctx, QStringLiteral("history copy: %1 is both the source and the "
                                                 "target")
                                      .arg(target.display()));
    QString error;
    HistoryDatabase fromDb, toDb;
    if (!fromDb.open(source, &error) || !toDb.open(target, &error)) {
        ctx.Err(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    HistoryStore store(toDb, recorder.config().serviceIntervalDays);
    const bool showProgress = ShowsProgress(ctx);
    const CopyOutcome c = CopyHistory(fromDb, store, [&](int done, int total) {
        if (showProgress) {
            ctx.err << QStringLiteral("\rCopying records: %1 of %2")
                           .arg(FigureText(done), FigureText(total));
            ctx.err.flush();
        }
        return true;
    });
    if (showProgress)
        ctx.err << '\n';
    ctx.Out(QStringLiteral("Copied %1 from %2 to %3; %4 already there.")
                .arg(CountText(c.copied, QStringLiteral("record"), QStringLiteral("records")),
                     source.display(), target.display(), FigureText(c.known)));
    if (!c.ok()) {
        ctx.Err(QStringLiteral("veklink-cli: ") + c.error);
        return kExitFailed;
    }
    return kExitOk;
}

QString HistoryFilesHelpText()
{
    return QStringLiteral(
        "  backup OUT.sqlite\n"
        "      a consistent copy of the database as an SQLite file, taken while other programs\n"
        "      use it; OUT is replaced only by a copy that was written and checked whole\n"
        "  copy [--from ADDRESS] --to ADDRESS\n"
        "      every record of one database (default: this run's) into another, e.g. SQLite\n"
        "      into the shared PostgreSQL or a backup back in; a second run adds nothing\n");
}

}  // namespace vek
