// The sync queue's reader over arbitrary file contents: a cut, foreign or hostile line is
// counted as no record, never taken for one, and never stops the lines after it.
#include "fuzz/fuzzsupport.h"
#include "history/historyrecord.h"

#include <QJsonDocument>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const vek::QueueContent content = vek::ParseHistoryQueue(bytes);
    qsizetype lines = 0;
    for (const QByteArray& line : bytes.split('\n'))
        lines += line.trimmed().isEmpty() ? 0 : 1;
    VEK_FUZZ_CHECK(content.records.size() + content.unreadable == lines);
    for (const vek::HistoryRecord& r : content.records) {
        VEK_FUZZ_CHECK(!r.key.isEmpty() && !r.kind.isEmpty() && r.timeUtc.isValid());
        // What a sync would queue again reads back as the same record.
        const QByteArray again = QJsonDocument(r.toJson()).toJson(QJsonDocument::Compact);
        const vek::QueueContent back = vek::ParseHistoryQueue(again);
        VEK_FUZZ_CHECK(back.records.size() == 1 && back.unreadable == 0);
        VEK_FUZZ_CHECK(back.records.first().key == r.key);
        if (r.kind == QLatin1String("download"))
            VEK_FUZZ_CHECK(back.records.first().bytes == r.bytes);
    }
    // A record appended after whatever the file holds is read, on a line of its own.
    vek::HistoryRecord next;
    next.key = QStringLiteral("fuzz-next");
    next.kind = QStringLiteral("read");
    next.timeUtc = QDateTime::fromSecsSinceEpoch(1700000000, Qt::UTC);
    QByteArray appended = bytes;
    if (!appended.isEmpty() && !appended.endsWith('\n'))
        appended += '\n';
    appended += QJsonDocument(next.toJson()).toJson(QJsonDocument::Compact) + '\n';
    const vek::QueueContent after = vek::ParseHistoryQueue(appended);
    VEK_FUZZ_CHECK(!after.records.isEmpty() && after.records.last().key == next.key);
    return 0;
}
