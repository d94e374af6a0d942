#include "instrument/download.h"

#include "core/datetimeformat.h"
#include "core/log.h"
#include "core/paths.h"
#include "instrument/instrumentflows.h"
#include "link/channel.h"

#include <QDir>
#include <QFileInfo>

namespace vek {

namespace {

constexpr int kMaxFailedRequests = 5;
// The wire at 9600 baud, 8N1: 960 bytes a second; each request also costs the drain before it
// and the silence after its answer.
constexpr int kWireBytesPerSecond = 960;
constexpr int kRequestOverheadMs = 700;

// Watches the channel for one download: bytes of the answer on its way, and the cancel flag
// between read calls. Removed again whatever way the download ends.
class ChannelWatch {
public:
    ChannelWatch(Channel& channel, std::function<void(int)> bytes, std::function<bool()> cancelled)
        : channel_(channel)
    {
        channel_.setWatchers(std::move(bytes), std::move(cancelled));
    }
    ~ChannelWatch() { channel_.setWatchers({}, {}); }
    ChannelWatch(const ChannelWatch&) = delete;
    ChannelWatch& operator=(const ChannelWatch&) = delete;

private:
    Channel& channel_;
};

}  // namespace

bool InstrumentFlows::cancelled() const
{
    return cancelRequested_ || (cancelCheck_ && cancelCheck_());
}

void InstrumentFlows::reportDownload(int pagesDone, int answerBytes, int blockPages,
                                     int requestsLeft)
{
    // Pages still arriving count up to one short of their block: 100 % only when the answer is in.
    const int arriving =
        blockPages > 0 ? qMin(answerBytes / kDataMemoryPageSize, blockPages - 1) : 0;
    FlowProgress p;
    p.download = true;
    p.total = kDataMemoryPageCount;
    p.done = qMin(pagesDone + qMax(arriving, 0), kDataMemoryPageCount);
    p.bytes = qint64(pagesDone) * kDataMemoryPageSize + qMax(answerBytes, 0);
    const qint64 leftBytes = qint64(kDataMemoryPageCount - p.done) * kDataMemoryPageSize;
    const quint32 elapsed = channel_.clock().tickMs() - downloadStart_;
    if (p.done >= p.total) {
        p.secondsLeft = 0;
    } else if (p.done > 0 && elapsed > 0) {
        // The rate seen so far, requests and pauses included.
        p.secondsLeft = int(
            (qint64(elapsed) * leftBytes / (qint64(p.done) * kDataMemoryPageSize) + 999) / 1000);
    } else {
        p.secondsLeft = int((leftBytes * 1000 / kWireBytesPerSecond
                             + qint64(requestsLeft) * kRequestOverheadMs + 999)
                            / 1000);
    }
    if (p == lastProgress_)
        return;
    lastProgress_ = p;
    if (hooks_.progress)
        hooks_.progress(p);
}

int DownloadPageCount(int setting, bool* limited)
{
    if (limited)
        *limited = setting > kLastDataMemoryPage;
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

QString ShortAnswerLogLine(int start, int count, int bytes)
{
    return QStringLiteral("StartPage:%1  Pagecount:%2  short answer: %3 of %4 bytes")
        .arg(start)
        .arg(count)
        .arg(bytes)
        .arg(count * kDataMemoryPageSize);
}

QString PageReadLogLine(int start, int count)
{
    QString pages;
    for (int i = 0; i < count; ++i)
        pages += QLatin1Char(',') + QString::number(start + i);
    return QStringLiteral("StartPage:%1  Pagecount:%2  AnzRead:").arg(start).arg(count) + pages;
}

QString EepromDumpPath(const Folders& folders)
{
    return QDir(folders.work()).filePath(QStringLiteral("eeprom.dump"));
}

bool CheckDataLogPlace(const Folders& folders, const QString& pathOverride, QString* error)
{
    if (pathOverride.isEmpty())
        return CheckOutputFolder(folders.dataLog(), error);
    return CheckOutputPlace(pathOverride, error)
           && CheckOutputPlace(pathOverride + QStringLiteral(".incomplete"), error);
}

bool InstrumentFlows::checkDownloadPlace(DownloadOutcome& out, const QString& pathOverride)
{
    QString error;
    if (CheckDataLogPlace(folders_, pathOverride, &error))
        return true;
    out.ran = true;
    out.placeRefused = true;
    out.messages << FlowMessage{MessageKind::Error,
                                error + QStringLiteral(" The data memory was not read.")};
    return false;
}

DownloadOutcome InstrumentFlows::downloadDataMemory(const QString& pathOverride)
{
    if (busy_)
        return {};
    DownloadOutcome refused;
    if (!checkDownloadPlace(refused, pathOverride))
        return refused;
    BusyScope busy(*this);
    DownloadOutcome out = runDownload(pathOverride);
    recordDownload(out);
    return out;
}

DownloadOutcome InstrumentFlows::loadNewData(UnknownInstrument unknown, const QString& pathOverride)
{
    DownloadOutcome out;
    if (busy_)
        return out;
    out.ran = true;
    if (!address_ && unknown == UnknownInstrument::Refuse) {
        out.messages << FlowMessage{
            MessageKind::Information,
            QStringLiteral("No Instr. ID.\rPlease execute \"Read Settings\"")};
        return out;
    }
    if (!checkDownloadPlace(out, pathOverride))
        return out;
    BusyScope busy(*this);
    // The identity is read again first; its outcome does not stop the download. A stop during
    // it ends everything (the download's own watch takes over afterwards).
    channel_.setWatchers({}, [this] { return cancelled(); });
    const FlowOutcome identity = runRead(false);
    channel_.setWatchers({}, {});
    if (identity.cancelled) {
        out.cancelled = true;
        return out;
    }
    out.clipboardText = identity.clipboardText;
    // Told before the long download starts, not after it ended.
    if (hooks_.showMessages && !identity.messages.isEmpty())
        hooks_.showMessages(identity.messages);
    else
        out.messages += identity.messages;
    // Not even the instrument's ID: nothing to ask for the data memory.
    if (!address_)
        return out;
    DownloadOutcome download = runDownload(pathOverride);
    if (!download.ok && !download.saveFailed && !download.cancelled)
        out.messages << FlowMessage{MessageKind::Error, QString::fromLatin1(kCommunicationError)};
    download.messages = out.messages + download.messages;
    download.clipboardText = out.clipboardText;
    recordDownload(download);
    return download;
}

DownloadOutcome InstrumentFlows::runDownload(const QString& pathOverride)
{
    DownloadOutcome out;
    out.ran = true;
    const int pages = DownloadPageCount(pageCount_, &out.pageCountLimited);
    out.pagesPerRequest = pages;
    if (out.pageCountLimited)
        channel_.logLine(
            QStringLiteral("ReadPageCount %1 is above 255: 255 pages per request").arg(pageCount_));

    image_.clear();
    // The serial names the file; unknown, the name has none.
    const QString serial = identity_ ? SerialText(identity_->serial) : QString();
    image_ += BuildUploadHeader(serial, clock_.now());
    bool ok = false;
    downloadStart_ = channel_.clock().tickMs();
    lastProgress_ = FlowProgress();
    int pagesDone = 0, blockPages = kDataMemoryPageCount;
    int requestsLeft = pages == 0 ? 1 : int(PagedDownloadPlan(pages).size());
    ChannelWatch watch(
        channel_, [&](int bytes) { reportDownload(pagesDone, bytes, blockPages, requestsLeft); },
        [this] { return cancelled(); });
    reportDownload(0, 0, blockPages, requestsLeft);
    if (pages == 0) {
        ExchangeRecord rec;
        FlowOutcome silent;
        ok = runVekCommand(rec, instrumentAddress(), CmdReadDataMemory, 0, kLastDataMemoryPage, 0,
                           false, silent);
        out.requests = 1;
        if (cancelled())
            return cancelDownload(out);
        // A checked answer that holds less than the whole memory is no complete download.
        if (ok && rec.payloadLength < kDataMemoryPageCount * kDataMemoryPageSize) {
            channel_.logLine(ShortAnswerLogLine(0, kDataMemoryPageCount, rec.payloadLength));
            ok = false;
        }
        // A failed answer still goes into the file: the header and whatever payload arrived.
        image_ += rec.payload.left(rec.payloadLength);
        if (ok)
            reportDownload(kDataMemoryPageCount, 0, 0, 0);
    } else {
        ok = downloadPaged(out, pages, pagesDone, blockPages, requestsLeft);
        if (out.cancelled)
            return out;
        if (!ok)
            return out;  // no file after five failed requests
    }
    QString path =
        pathOverride.isEmpty() ? DataLogFilePath(folders_, serial, clock_.now()) : pathOverride;
    // What a failed request left is kept, but never over a good file of the same name.
    if (!ok)
        path = pathOverride.isEmpty() ? IncompleteDataLogPath(path)
                                      : pathOverride + QStringLiteral(".incomplete");
    const bool saved = saveDataLog(out, path);
    out.saveFailed = ok && !saved;
    out.ok = ok && saved;
    out.incomplete = !ok && saved;
    if (out.incomplete)
        out.messages << FlowMessage{
            MessageKind::Information,
            QStringLiteral("What arrived was saved as an incomplete data log file: ")
                + QDir::toNativeSeparators(path)};
    return out;
}

DownloadOutcome& InstrumentFlows::cancelDownload(DownloadOutcome& out)
{
    // Nothing was written yet, and nothing will be: the image goes too.
    image_.clear();
    out.cancelled = true;
    out.ok = false;
    channel_.logLine(QStringLiteral("Cancelled."));
    return out;
}

bool InstrumentFlows::downloadPaged(DownloadOutcome& out, int pages, int& pagesDone,
                                    int& blockPages, int& requestsLeft)
{
    const QList<PageBlock> plan = PagedDownloadPlan(pages);
    const quint8 addr = instrumentAddress();
    ExchangeRecord rec;
    FlowOutcome silent;
    int failures = 0;
    for (int i = 0; i < plan.size();) {
        if (failures >= kMaxFailedRequests)
            break;
        const PageBlock& block = plan.at(i);
        pump();
        if (cancelled()) {
            cancelDownload(out);
            return false;
        }
        blockPages = block.count;
        ++out.requests;
        const bool answered = runVekCommand(rec, addr, CmdReadDataMemory, quint8(block.start),
                                            quint8(block.count), 0, false, silent);
        if (cancelled()) {
            cancelDownload(out);
            return false;
        }
        // Fewer pages than asked would shift every later page in the file: asked again too.
        const bool whole = answered && rec.payloadLength >= block.count * kDataMemoryPageSize;
        if (answered && !whole)
            channel_.logLine(ShortAnswerLogLine(block.start, block.count, rec.payloadLength));
        if (!whole) {
            ++failures;  // the same block is asked again
            if (deviceGone())
                failures = kMaxFailedRequests;  // a box that has gone will not answer a retry
            continue;
        }
        // Start 0 with 255 pages is also the module's whole-memory request, which answers all 256
        // pages; keeping only the pages asked for stops the final block from doubling page 255.
        image_ += rec.payload.left(qMin(rec.payloadLength, block.count * kDataMemoryPageSize));
        channel_.logLine(PageReadLogLine(block.start, block.count));
        ++i;
        pagesDone += block.count;
        requestsLeft = int(plan.size()) - i;
        reportDownload(pagesDone, 0, 0, requestsLeft);
    }
    if (failures >= kMaxFailedRequests) {
        waitCursor(false);
        pump();
        out.messages << FlowMessage{MessageKind::Error, QString::fromLatin1(kCommunicationError)};
        return false;
    }
    return true;
}

bool InstrumentFlows::saveDataLog(DownloadOutcome& out, const QString& path)
{
    out.path = path;
    QString error;
    out.fileWritten = WriteFileAtomically(path, image_, &error);
    if (out.fileWritten) {
        out.memoryBytes = qMax<qint64>(0, image_.size() - kUploadHeaderSize);
        return true;
    }
    // The writer's message names the file and the system's reason.
    QString text = QStringLiteral("The data log file was not saved. %1.").arg(error);
    // The place was sound when the download began; what arrived since is not thrown away.
    const QString kept = QDir(folders_.work()).filePath(QFileInfo(path).fileName());
    if (kept != QFileInfo(path).absoluteFilePath() && QDir().mkpath(folders_.work())
        && WriteFileAtomically(kept, image_)) {
        out.keptPath = kept;
        text += QStringLiteral(" What arrived was kept as %1.").arg(QDir::toNativeSeparators(kept));
    }
    out.messages << FlowMessage{MessageKind::Error, text};
    return false;
}

}  // namespace vek
