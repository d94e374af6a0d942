#include "history/sessioncounter.h"

#include <memory>
#include <utility>

namespace vek {

SessionCounter::SessionCounter(HistoryAddress address) : address_(std::move(address))
{
}

SessionCounter::~SessionCounter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void SessionCounter::start(const SessionQuery& query)
{
    {
        std::lock_guard lock(mutex_);
        asked_ = query;
        answer_.reset();
        problem_.clear();
    }
    // Started at the first count: a program that never searches holds no second connection.
    if (!thread_.joinable())
        thread_ = std::thread([this] { run(); });
    wake_.notify_all();
}

int SessionCounter::take(QString* error)
{
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return answer_.has_value() || !asked_; });
    if (!answer_) {
        *error = QStringLiteral("no count was started");
        return -1;
    }
    const int count = *answer_;
    if (count < 0)
        *error = problem_;
    answer_.reset();
    return count;
}

void SessionCounter::run()
{
    // The connection belongs to this thread: Qt SQL allows no other.
    std::unique_ptr<HistoryDatabase> db;
    std::unique_ptr<HistoryStore> store;
    for (;;) {
        SessionQuery query;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || (asked_ && !answer_); });
            if (stopping_)
                return;
            query = *asked_;
        }
        QString error;
        int count = -1;
        if (!db) {
            db = std::make_unique<HistoryDatabase>();
            if (db->open(address_, &error))
                store = std::make_unique<HistoryStore>(*db);
        }
        if (store)
            count = store->sessionCount(query, &error);
        if (count < 0) {
            // Opened again at the next count: the server may be back by then.
            store.reset();
            db.reset();
        }
        {
            std::lock_guard lock(mutex_);
            asked_.reset();
            answer_ = count;
            problem_ = error;
        }
        wake_.notify_all();
    }
}

}  // namespace vek
