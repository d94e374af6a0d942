#include "history/historyworker.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtGlobal>
#include <atomic>
#include <deque>
#include <optional>
#include <vector>

namespace vek {

// What the owner's thread and the history thread share; it outlives the worker when closing
// gave up waiting on the thread.
struct HistoryWorkerShared {
    QMutex mutex;
    QObject* owner = nullptr;              // the worker; null once it is gone
    std::deque<HistoryRecord> waiting;     // handed over, not taken yet
    std::optional<HistoryRecord> writing;  // taken, its write under way
    bool abandoned = false;                // the owner stopped waiting and queued what was left
    std::atomic<bool> stop{false};
    std::atomic<bool> statusQueued{false};
    // Made on the owner's thread, used and destroyed on the history thread only.
    std::unique_ptr<HistoryRecorder> recorder;
};

namespace {

// The threads closing gave up waiting on. Each ends by itself when its call to the database
// returns; their objects stay for the rest of the run, since destroying a running thread would
// abort the program.
std::vector<QThread*>& AbandonedThreads()
{
    static auto* threads = new std::vector<QThread*>;
    return *threads;
}

}  // namespace

void HistoryReply::operator()(std::function<void()> call) const
{
    QMutexLocker lock(&shared_->mutex);
    if (shared_->owner)
        QMetaObject::invokeMethod(shared_->owner, std::move(call), Qt::QueuedConnection);
}

bool HistoryReply::stopRequested() const
{
    return shared_->stop.load();
}

HistoryWorker::HistoryWorker(HistoryConfig config, QObject* parent)
    : QObject(parent), config_(std::move(config)), shared_(std::make_shared<HistoryWorkerShared>())
{
    shared_->owner = this;
    shared_->recorder = std::make_unique<HistoryRecorder>(config_);
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("VekLink history"));
    threadContext_ = new QObject;
    threadContext_->moveToThread(thread_);
    connect(thread_, &QThread::finished, threadContext_, &QObject::deleteLater);
    thread_->start();
}

HistoryWorker::~HistoryWorker()
{
    finish(kHistoryCloseWaitMs);
    QMutexLocker lock(&shared_->mutex);
    shared_->owner = nullptr;
}

QString HistoryWorker::technician() const
{
    return config_.technician.trimmed().isEmpty() ? LoginName() : config_.technician.trimmed();
}

void HistoryWorker::setTechnician(const QString& name)
{
    // Records are stamped here; the thread's recorder only writes them.
    config_.technician = name;
}

HistoryRecord HistoryWorker::newRecord(HistoryKind kind) const
{
    return NewHistoryRecord(kind, technician());
}

void HistoryWorker::post(Job job)
{
    if (finished_)
        return;
    QMetaObject::invokeMethod(
        threadContext_,
        [shared = shared_, job = std::move(job)] {
            {
                QMutexLocker lock(&shared->mutex);
                if (shared->abandoned)
                    return;
            }
            if (shared->recorder)
                job(*shared->recorder, HistoryReply(shared));
        },
        Qt::QueuedConnection);
}

RecordOutcome HistoryWorker::record(const HistoryRecord& record)
{
    RecordOutcome out;
    if (!enabled())
        return out;
    noteBench(record);
    if (finished_) {
        QString error;
        if (HistoryQueue(config_.queuePath).append(record, &error))
            out.queued = true;
        else
            out.message = error;
        return out;
    }
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->waiting.push_back(record);
    }
    ++inFlight_;
    showStatus();
    post([this, shared = shared_](HistoryRecorder& recorder, const HistoryReply& reply) {
        HistoryRecord next;
        {
            QMutexLocker lock(&shared->mutex);
            if (shared->waiting.empty())
                return;
            next = std::move(shared->waiting.front());
            shared->waiting.pop_front();
            shared->writing = next;
        }
        const RecordOutcome outcome = recorder.record(next);
        {
            QMutexLocker lock(&shared->mutex);
            shared->writing.reset();
        }
        // Runs on the owner's thread, and only while the worker exists.
        reply([this, outcome] { recordAnswered(outcome); });
    });
    out.pending = true;
    return out;
}

void HistoryWorker::recordAnswered(const RecordOutcome& outcome)
{
    inFlight_ = qMax(0, inFlight_ - 1);
    if (outcome.written)
        lastOutcome_ = QStringLiteral("last record saved");
    else if (outcome.queued)
        lastOutcome_ = QStringLiteral("last record waits in the queue");
    else
        lastOutcome_ = QStringLiteral("last record not saved: ") + outcome.message;
    if (inFlight_ == 0)
        requestStatus();
    showStatus();
}

SyncOutcome HistoryWorker::syncQueue(HistoryRecorder& recorder)
{
    const bool kept = recorder.connected();
    SyncOutcome out = recorder.sync();
    if (out.ok || !kept)
        return out;
    // The connection kept from before may have died meanwhile: once more on a new one.
    recorder.closeConnection();
    SyncOutcome again = recorder.sync();
    again.written += out.written;
    again.known += out.known;
    return again;
}

void HistoryWorker::setStatusQuestion(std::function<QString(HistoryRecorder&)> question)
{
    statusQuestion_ = std::move(question);
}

void HistoryWorker::requestStatus()
{
    if (!statusQuestion_ || finished_ || shared_->statusQueued.exchange(true))
        return;
    post([this, question = statusQuestion_, shared = shared_](HistoryRecorder& recorder,
                                                              const HistoryReply& reply) {
        // A request arriving from now on asks again after this answer.
        shared->statusQueued = false;
        const QString text = question(recorder);
        reply([this, text] { statusAnswered(text); });
    });
}

void HistoryWorker::statusAnswered(const QString& text)
{
    counts_ = text;
    showStatus();
}

QString HistoryWorker::statusText() const
{
    if (inFlight_ > 0)
        return QStringLiteral("History: saving\u2026");
    const QString prefix = QStringLiteral("History: ");
    QStringList parts;
    if (!lastOutcome_.isEmpty())
        parts << lastOutcome_;
    if (!counts_.isEmpty())
        parts << (counts_.startsWith(prefix) ? counts_.mid(prefix.size()) : counts_);
    return parts.isEmpty() ? QString() : prefix + parts.join(QStringLiteral(", "));
}

void HistoryWorker::showStatus()
{
    const QString text = statusText();
    if (text == shown_)
        return;
    shown_ = text;
    emit statusChanged(text);
}

bool HistoryWorker::finish(int ms)
{
    if (finished_)
        return threadEnded_;
    finished_ = true;
    // An import in hand stops after its current file.
    shared_->stop = true;
    // The last job: the connection is closed on the thread that made it.
    QMetaObject::invokeMethod(
        threadContext_,
        [shared = shared_] {
            shared->recorder.reset();
            QThread::currentThread()->quit();
        },
        Qt::QueuedConnection);
    if (thread_->wait(QDeadlineTimer(ms))) {
        delete thread_;
        thread_ = nullptr;
        threadEnded_ = true;
        return true;
    }
    // The thread waits on the database (a server that does not answer, a locked file): what it
    // has not written goes into the queue now, so that nothing is lost when the program ends.
    std::deque<HistoryRecord> left;
    {
        QMutexLocker lock(&shared_->mutex);
        shared_->abandoned = true;
        if (shared_->writing)
            left.push_back(*shared_->writing);
        for (HistoryRecord& r : shared_->waiting)
            left.push_back(std::move(r));
        shared_->waiting.clear();
    }
    HistoryQueue queue(config_.queuePath);
    for (const HistoryRecord& r : left) {
        QString error;
        if (!queue.append(r, &error))
            qWarning("%s", qPrintable(error));
    }
    // A connection attempt cannot be cut short.
    AbandonedThreads().push_back(thread_);
    thread_ = nullptr;
    return false;
}

}  // namespace vek
