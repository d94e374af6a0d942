/*
 * Turns a roster CSV into wearer records in the store, and due items into CSV text. An import runs
 * in one direction: read the file, parse it, compare it with the roster folded from the store,
 * then write only the differences in one call. Each step returns early with its reason in error,
 * so the counts stay 0 unless the whole import went through.
 */
#include "history/workshopio.h"

#include "core/csvtext.h"
#include "core/paths.h"

#include <QDir>

namespace vek {

namespace {

// A roster is a list of names: anything larger is no roster.
constexpr qint64 kRosterMaxBytes = 16 * 1024 * 1024;

}  // namespace

RosterFileImport ImportRosterFile(WorkshopStore& store, const QString& path,
                                  const HistoryRecord& stamp)
{
    RosterFileImport r;
    r.opened = true;
    QByteArray bytes;
    if (!ReadRegularFile(path, kRosterMaxBytes, &bytes, &r.error))
        return r;
    const RosterParse parse = ParseRoster(bytes);
    if (!parse.ok()) {
        r.error = QStringLiteral("Nothing was imported from %1; fix these rows:\r%2")
                      .arg(QDir::toNativeSeparators(path), parse.errors.join(u'\r'));
        return r;
    }
    const QList<Wearer> roster = store.roster(&r.error);
    if (!r.error.isEmpty())
        return r;
    const RosterImport plan = PlanRosterImport(roster, parse.wearers);
    QList<HistoryRecord> records;
    // Records with a known key add nothing, so each wearer needs a new key; with the stamp's own
    // key shared, only one could be stored. Time and host stay the stamp's.
    for (const Wearer& w : plan.changed) {
        HistoryRecord each = stamp;
        each.key = NewHistoryRecord(HistoryKind::Wearer, stamp.technician).key;
        records << WearerRecord(each, w);
    }
    int written = 0;
    if (!records.isEmpty() && !store.writeAll(records, &written, &r.error))
        return r;
    r.added = plan.added;
    // plan.changed holds new and altered wearers together: 5 in it with 2 added gives 3 changed.
    r.changed = int(plan.changed.size()) - plan.added;
    r.unchanged = plan.unchanged;
    return r;
}

QString DueListCsv(const QList<DueItem>& items)
{
    QString out;
    AppendCsvRow(out, {QStringLiteral("serial"), QStringLiteral("set"), QStringLiteral("station"),
                       QStringLiteral("what"), QStringLiteral("due"), QStringLiteral("status"),
                       QStringLiteral("reason")});
    // An item without a due date leaves that cell empty, which the reader takes as due now.
    for (const DueItem& i : items)
        AppendCsvRow(out, {CsvTextCell(i.serial), CsvTextCell(i.set), CsvTextCell(i.station),
                           DueWhatText(i.what), i.due ? i.due->toString(Qt::ISODate) : QString(),
                           DueStatusText(i.status), CsvTextCell(i.reason)});
    return out;
}

}  // namespace vek
