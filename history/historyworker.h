#pragma once
// The window program's history: a thread of its own holds the one connection to the database and
// does the recording, the sync, the History tool's questions and the status bar's counts, so that
// the window never waits on a disk or a server that does not answer. Answers come back as queued
// calls on the thread that made the worker. veklink-cli keeps the HistoryRecorder, which waits.
#include "history/historyrecorder.h"

#include <QObject>
#include <QPointer>
#include <functional>
#include <memory>

class QThread;

namespace vek {

struct HistoryWorkerShared;

// Hands a function to the worker's owner thread, from a job on the history thread. Nothing when
// the worker is gone by then.
class HistoryReply {
public:
    explicit HistoryReply(std::shared_ptr<HistoryWorkerShared> shared) : shared_(std::move(shared))
    {
    }
    void operator()(std::function<void()> call) const;
    // Set when the owner wants the job in hand to stop early (the program closes).
    bool stopRequested() const;

private:
    std::shared_ptr<HistoryWorkerShared> shared_;
};

// How long closing the program waits for the records handed over before the rest goes into the
// queue file.
inline constexpr int kHistoryCloseWaitMs = 4000;

class HistoryWorker : public QObject, public HistoryRecording {
    Q_OBJECT
public:
    using Job = std::function<void(HistoryRecorder&, const HistoryReply&)>;

    explicit HistoryWorker(HistoryConfig config, QObject* parent = nullptr);
    // finish(kHistoryCloseWaitMs).
    ~HistoryWorker() override;
    HistoryWorker(const HistoryWorker&) = delete;
    HistoryWorker& operator=(const HistoryWorker&) = delete;

    // As the thread's recorder has them; the technician is the one set here.
    const HistoryConfig& config() const { return config_; }
    bool enabled() const { return config_.address.engine != HistoryEngine::Off; }
    QString technician() const;
    void setTechnician(const QString& name);

    // Stamped on the calling thread, with the technician set here.
    HistoryRecord newRecord(HistoryKind kind) const override;
    // Hands the record to the history thread and returns at once (pending); the status shows
    // "History: saving…" until it is written or queued. After finish() it goes straight into
    // the queue file. Nothing when the history is off.
    RecordOutcome record(const HistoryRecord& record) override;
    // Records handed over and not answered yet.
    int recordsInFlight() const { return inFlight_; }

    // Runs job on the history thread, after the jobs handed over before it.
    void post(Job job);
    // Runs question on the history thread, then answer with its result on this object's thread,
    // unless context is gone by then.
    template <typename Result>
    void ask(QObject* context, std::function<Result(HistoryRecorder&)> question,
             std::function<void(const Result&)> answer)
    {
        QPointer<QObject> guard(context);
        post([question = std::move(question), answer = std::move(answer), guard](
                 HistoryRecorder& recorder, const HistoryReply& reply) {
            Result result = question(recorder);
            reply([guard, answer, result = std::move(result)] {
                if (guard)
                    answer(result);
            });
        });
    }
    // Writes what waits in the queue (the recorder's sync; a kept connection that died meanwhile
    // is given one more try on a new one).
    static SyncOutcome syncQueue(HistoryRecorder& recorder);

    // The status bar's text: "History: saving…" while records are in flight, else the last
    // record's outcome and what question (run on the history thread) answered last.
    void setStatusQuestion(std::function<QString(HistoryRecorder&)> question);
    // Asks the question again; statusChanged follows. One request waits at most.
    void requestStatus();
    QString statusText() const;

    // Waits up to ms for the jobs handed over; records not written by then go into the queue file
    // (a record whose write was under way may then be there and in the database: its key makes
    // the next sync skip it). True when the history thread ended in time.
    bool finish(int ms);

signals:
    void statusChanged(const QString& text);

private:
    void recordAnswered(const RecordOutcome& outcome);
    void statusAnswered(const QString& text);
    void showStatus();

    HistoryConfig config_;
    std::shared_ptr<HistoryWorkerShared> shared_;
    QThread* thread_ = nullptr;
    QObject* threadContext_ = nullptr;  // lives on thread_; jobs are queued calls on it
    bool finished_ = false;
    bool threadEnded_ = false;
    int inFlight_ = 0;
    std::function<QString(HistoryRecorder&)> statusQuestion_;
    bool statusAsked_ = false;
    QString counts_;       // the question's last answer
    QString lastOutcome_;  // "last record saved", ...; empty before the first record
    QString shown_;
};

}  // namespace vek
