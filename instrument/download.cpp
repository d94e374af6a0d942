#include "instrument/download.h"

#include "core/datetimeformat.h"
#include "core/log.h"
#include "core/paths.h"
#include "instrument/instrumentflows.h"

#include <QDir>

namespace vek {

namespace {

constexpr int kMaxFailedRequests = 5;

}  // namespace

int DownloadPageCount(int setting, bool* limited)
{
    if (limited)
        *limited = setting > kLastDataMemoryPage;
    if (setting < 0)
        return 7;
    // The request carries the count in one byte; more than 255 pages per request cannot be asked.
    return qMin(setting, kLastDataMemoryPage);
}

QList<PageBlock> PagedDownloadPlan(int pagesPerRequest)
{
    QList<PageBlock> plan;
    const int p = pagesPerRequest;
    if (p < 1 || p > kLastDataMemoryPage)
        return plan;
    const int blocks = kLastDataMemoryPage / p;
    for (int b = 0; b < blocks; ++b)
        plan.append({b * p, p});
    plan.append({blocks * p, kLastDataMemoryPage % p + 1});
    return plan;
}

QString PageReadLogLine(int start, int count)
{
    QString pages;
    for (int i = 0; i < count; ++i)
        pages += QLatin1Char(',') + QString::number(start + i);
    return QStringLiteral("StartPage:%1  Pagecount:%2  AnzRead:").arg(start).arg(count) + pages;
}

QString EepromDumpPath()
{
    return QDir(WorkFolder()).filePath(QStringLiteral("eeprom.dump"));
}

DownloadOutcome InstrumentFlows::DownloadDataMemory(const QString& pathOverride)
{
    if (busy_)
        return {};
    BusyScope busy(*this);
    return downloadDataMemory(pathOverride);
}

DownloadOutcome InstrumentFlows::LoadNewData()
{
    DownloadOutcome out;
    if (busy_)
        return out;
    out.ran = true;
    if (fields_.iID.isEmpty()) {
        out.messages << FlowMessage{2, QStringLiteral("No Instr. ID.\rPlease execute \"Read Settings\"")};
        return out;
    }
    BusyScope busy(*this);
    // The identity is read again first; its outcome does not stop the download.
    const FlowOutcome identity = readInstrument(false);
    // Told before the long download starts, not after it ended.
    if (hooks_.showMessages && !identity.messages.isEmpty())
        hooks_.showMessages(identity.messages);
    else
        out.messages += identity.messages;
    DownloadOutcome download = downloadDataMemory(QString());
    if (!download.ok && !download.saveFailed)
        out.messages << FlowMessage{1, QString::fromLatin1(kCommunicationError)};
    download.messages = out.messages + download.messages;
    return download;
}

DownloadOutcome InstrumentFlows::downloadDataMemory(const QString& pathOverride)
{
    DownloadOutcome out;
    out.ran = true;
    const int pages = DownloadPageCount(pageCount_, &out.pageCountLimited);
    out.pagesPerRequest = pages;
    if (out.pageCountLimited)
        LogLine(QStringLiteral("ReadPageCount %1 is above 255: 255 pages per request").arg(pageCount_));

    image_.clear();
    image_ += BuildUploadHeader(fields_.SerialID, Now());
    bool ok = false;
    if (pages == 0) {
        ExchangeRecord rec;
        FlowOutcome silent;
        ok = RunVekCommand(rec, InstrumentAddress(), CmdReadDataMemory, 0, kLastDataMemoryPage, 0,
                           false, silent);
        out.requests = 1;
        // A failed answer still goes into the file: the header and whatever payload arrived.
        image_ += rec.Payload.left(rec.PayloadLen);
    } else {
        ok = downloadPaged(out, pages);
        if (!ok)
            return out;  // no file after five failed requests
    }
    QString path = pathOverride.isEmpty() ? DataLogFilePath(fields_.SerialID, Now()) : pathOverride;
    // What a failed request left is kept, but never over a good file of the same name.
    if (!ok)
        path = pathOverride.isEmpty() ? IncompleteDataLogPath(path) : pathOverride + QStringLiteral(".incomplete");
    const bool saved = saveDataLog(out, path);
    out.saveFailed = ok && !saved;
    out.ok = ok && saved;
    out.incomplete = !ok && saved;
    if (out.incomplete)
        out.messages << FlowMessage{2, QStringLiteral("What arrived was saved as an incomplete data log file: ")
                                           + QDir::toNativeSeparators(path)};
    return out;
}

bool InstrumentFlows::downloadPaged(DownloadOutcome& out, int pages)
{
    const QList<PageBlock> plan = PagedDownloadPlan(pages);
    const quint8 addr = InstrumentAddress();
    ExchangeRecord rec;
    FlowOutcome silent;
    int failures = 0;
    for (int i = 0; i < plan.size();) {
        if (failures >= kMaxFailedRequests)
            break;
        const PageBlock& block = plan.at(i);
        pump();
        ++out.requests;
        if (!RunVekCommand(rec, addr, CmdReadDataMemory, quint8(block.start), quint8(block.count), 0,
                           false, silent)) {
            ++failures;  // the same block is asked again
            if (deviceGone())
                failures = kMaxFailedRequests;  // a box that has gone will not answer a retry
            continue;
        }
        // Start 0 with 255 pages is also the module's whole-memory request, which answers all 256
        // pages; keeping only the pages asked for stops the final block from doubling page 255.
        image_ += rec.Payload.left(qMin(rec.PayloadLen, block.count * kDataMemoryPageSize));
        LogLine(PageReadLogLine(block.start, block.count));
        ++i;
    }
    if (failures >= kMaxFailedRequests) {
        waitCursor(false);
        pump();
        out.messages << FlowMessage{1, QString::fromLatin1(kCommunicationError)};
        return false;
    }
    return true;
}

bool InstrumentFlows::saveDataLog(DownloadOutcome& out, const QString& path)
{
    out.path = path;
    QString error;
    out.fileWritten = WriteFileAtomically(path, image_, &error);
    if (!out.fileWritten) {
        out.messages << FlowMessage{1, QStringLiteral("The data log file %1 could not be written: %2")
                                           .arg(QDir::toNativeSeparators(path), error)};
    }
    return out.fileWritten;
}

}  // namespace vek
