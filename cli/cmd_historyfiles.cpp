// veklink-cli history's subcommands that write files of the history: backup, copy, a service
// record's certificate, and the due list's PDF for `history due --pdf`.
#include "cli/cmd_historysupport.h"
#include "cli/cmd_workshop.h"
#include "core/numbertext.h"
#include "core/textroutines.h"
#include "history/historycopy.h"
#include "history/historyprint.h"
#include "history/workshopstore.h"

#include <QDir>

namespace vek {

namespace {

// Carries out the history subcommands that leave a file or another database behind, and draws the
// due list for a caller elsewhere. Each handler settles its arguments before it touches a
// database, reports trouble on stderr and returns the exit code. HistoryFileSubcommands hands out
// the table that ties names to handlers. Backup and Certificate work on the run's own store
// through OpenStore, while Copy opens two databases itself. Both PDF routes end in SavePdf, so
// they share its messages and exit codes.
int Backup(const QStringList& args, CliContext& ctx, HistoryRecorder& recorder)
{
    QString out;
    for (const QString& a : args) {
        // One plain word is accepted: a second one is refused like an unknown option, so a stray
        // argument never replaces the output name.
        if (a.startsWith(QLatin1String("--")) || !out.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history backup: unexpected argument ") + a);
        out = a;
    }
    if (out.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history backup: no file given (OUT.sqlite)"));
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    const BackupOutcome b = BackupHistory(store->database(), out);
    if (b.fault != BackupFault::None) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + b.error);
        // Trouble with the output file exits as SavePdf does for an unwritable file (3); any other
        // fault counts as a failed command (1).
        return b.fault == BackupFault::Output ? kExitInput : kExitFailed;
    }
    QStringList rows;
    for (const auto& [table, count] : b.tables)
        rows << QStringLiteral("%1 %2").arg(table, FigureText(count));
    // All three texts go into one arg call, which replaces the markers in a single pass: a file
    // name holding "%3" is printed as it stands.
    ctx.outLine(QStringLiteral("Backed up %1 to %2 (rows: %3)")
                    .arg(store->database().address().display(), QDir::toNativeSeparators(out),
                         rows.join(QStringLiteral(", "))));
    return kExitOk;
}

// Takes only settings from the recorder: its address as the default source and the service
// interval. Both databases are opened here and live until the function returns. A repeated option
// overrides the earlier value.
int Copy(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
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
        // Remembers that --from was present, even with an empty value. An empty --from goes to
        // ParseHistoryAddress, whereas a missing one means the address of this run.
        fromGiven = fromGiven || a == QLatin1String("--from");
    }
    if (to.trimmed().isEmpty())
        return CliUsageError(ctx, QStringLiteral("history copy: --to ADDRESS is needed"));
    const HistoryAddress source = fromGiven
                                      ? ParseHistoryAddress(from, DefaultHistoryFile(ctx.folders))
                                      : recorder.config().address;
    const HistoryAddress target = ParseHistoryAddress(to, DefaultHistoryFile(ctx.folders));
    // Both addresses are checked before either is opened. The source may come from the
    // configuration, so a run whose history is off stops here unless --from names a database.
    for (const HistoryAddress* a : {&source, &target}) {
        if (!a->error.isEmpty())
            return CliUsageError(ctx, QStringLiteral("history copy: ") + a->error);
        if (a->engine == HistoryEngine::Off)
            return CliUsageError(ctx, QStringLiteral("history copy: \"off\" is no database"));
    }
    if (SameHistoryDatabase(source, target))
        return CliUsageError(ctx,
                             QStringLiteral("history copy: %1 is both the source and the target")
                                 .arg(target.display()));
    QString error;
    HistoryDatabase fromDb, toDb;
    // The target is not opened when the source fails, so error holds the reason of the one that
    // failed.
    if (!fromDb.open(source, &error) || !toDb.open(target, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    // Built on toDb and declared after it, so it is destroyed before the database it works on.
    HistoryStore store(toDb, recorder.config().serviceIntervalDays);
    const CopyOutcome c =
        CopyHistory(fromDb, store, CountProgress(ctx, QStringLiteral("Copying records")));
    // The progress display is closed before the result lines, for a failed copy too.
    EndCountProgress(ctx);
    ctx.outLine(QStringLiteral("Copied %1 from %2 to %3; %4 already there.")
                    .arg(CountText(c.copied, QStringLiteral("record"), QStringLiteral("records")),
                         source.display(), target.display(), FigureText(c.known)));
    // Checked after the counts are printed: a copy that broke off still tells how many records it
    // had copied, then gives the reason and exit 1.
    if (!c.ok()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + c.error);
        return kExitFailed;
    }
    return kExitOk;
}

// Writes a printout through the checked writer; exit 3 when it cannot be written.
int SavePdf(CliContext& ctx, const QString& out, const QByteArray& pdf, const QString& what)
{
    QString error;
    if (!WriteFileAtomically(out, pdf, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitInput;
    }
    ctx.outLine(QStringLiteral("Saved %1 as %2").arg(what, QDir::toNativeSeparators(out)));
    return kExitOk;
}

// Looks up the record first, then the register entry through the record's serial, and draws the
// certificate from both. SERVICE_ID and --pdf may come in either order.
int Certificate(const QStringList& argsIn, CliContext& ctx, HistoryRecorder& recorder)
{
    QStringList args = argsIn;
    QString id, out;
    while (!args.isEmpty()) {
        const QString a = args.takeFirst();
        if (a == QLatin1String("--pdf")) {
            if (args.isEmpty())
                return CliUsageError(ctx,
                                     QStringLiteral("history certificate: --pdf needs a file"));
            // Takes the next word whatever it looks like, so a name beginning with "--" is
            // accepted here but not as SERVICE_ID.
            out = args.takeFirst();
        } else if (a.startsWith(QLatin1String("--")) || !id.isEmpty()) {
            return CliUsageError(ctx,
                                 QStringLiteral("history certificate: unexpected argument ") + a);
        } else {
            id = a;
        }
    }
    if (id.isEmpty() || out.isEmpty())
        return CliUsageError(ctx, QStringLiteral("history certificate: SERVICE_ID --pdf OUT"));
    QString error;
    // Tested before the store is opened, so an unusable place is reported without any database
    // work. SavePdf still handles a write that fails later.
    if (!CheckOutputPlace(out, &error)) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitInput;
    }
    HistoryStore* store = OpenStore(ctx, recorder);
    if (!store)
        return kExitFailed;
    WorkshopStore workshop(*store);
    const std::optional<ServiceRecord> record = workshop.serviceRecord(id, &error);
    if (!record) {
        ctx.errLine(
            QStringLiteral("veklink-cli: ")
            + (error.isEmpty()
                   ? QStringLiteral("no service record %1 in the history").arg(VisibleText(id))
                   : error));
        // An absent record has two meanings: with no error text the id is unknown, which is the
        // user's mistake; with one, the lookup itself failed.
        return error.isEmpty() ? kExitUsage : kExitFailed;
    }
    // An entry comes back in either case, so only the error text tells a failed lookup.
    const RegisterEntry entry = workshop.registerEntry(record->serial, &error);
    if (!error.isEmpty()) {
        ctx.errLine(QStringLiteral("veklink-cli: ") + error);
        return kExitFailed;
    }
    CertificateOptions options;
    options.paper = PrintPaper(ctx.settings().paperSize);
    return SavePdf(ctx, out, CertificatePdf(*record, entry, options),
                   QStringLiteral("the certificate of service record %1 (fingerprint %2)")
                       .arg(record->id)
                       .arg(ServiceFingerprint(*record)));
}

// Each row holds the name, the handler and its help text. A change to a handler's arguments needs
// the same change in the text beside it.
constexpr HistorySubcommand kFileSubcommands[] = {
    {"certificate", Certificate,
     "  certificate SERVICE_ID --pdf OUT\n"
     "      the service record (its id or key) as a one-page certificate: instrument and set,\n"
     "      checks and results, remarks, next due, a signature line, the record's id and the\n"
     "      fingerprint of its content (paper: the setting PaperSize)\n"},
    {"backup", Backup,
     "  backup OUT.sqlite\n"
     "      a consistent copy of the database as an SQLite file, taken while other programs\n"
     "      use it; OUT is replaced only by a copy that was written and checked whole\n"},
    {"copy", Copy,
     "  copy [--from ADDRESS] --to ADDRESS\n"
     "      every record of one database (default: this run's) into another, e.g. SQLite\n"
     "      into the shared PostgreSQL or a backup back in; a second run adds nothing\n"},
};

}  // namespace

// The span points at an array with static lifetime, so callers may keep it.
std::span<const HistorySubcommand> HistoryFileSubcommands()
{
    return kFileSubcommands;
}

// Does no filtering of its own: items go on as given, and today and withinDays are only passed to
// the drawing. They should be the values the items were chosen with.
int WriteDueListPdf(const QList<DueItem>& items, const QDate& today, int withinDays,
                    const QString& out, CliContext& ctx)
{
    DueListOptions options;
    options.paper = PrintPaper(ctx.settings().paperSize);
    options.today = today;
    options.withinDays = withinDays;
    return SavePdf(
        ctx, out, DueListPdf(items, options),
        QStringLiteral("the due list (%1)")
            .arg(CountText(items.size(), QStringLiteral("item"), QStringLiteral("items"))));
}

// Judges the raw arguments, before any handler has parsed them, and expects the subcommand name
// first. "certificate" counts even without --pdf; for other subcommands --pdf counts at any
// position. "backup x.sqlite" gives false, and so does an empty list, which must be ruled out
// before first() is called.
bool HistoryDrawsPdf(const QStringList& args)
{
    return !args.isEmpty()
           && (args.first() == QLatin1String("certificate")
               || args.contains(QLatin1String("--pdf")));
}

}  // namespace vek
