#pragma once
// The count of a session search on a connection and a thread of its own: the server counts while
// the first page is read on the store's connection, so the search waits for the longer of the two
// instead of both.
#include "history/historydatabase.h"
#include "history/historystore.h"

#include <QString>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

namespace vek {

class SessionCounter {
public:
    explicit SessionCounter(HistoryAddress address);
    // Waits for a count in hand, then closes the connection on its own thread.
    ~SessionCounter();
    SessionCounter(const SessionCounter&) = delete;
    SessionCounter& operator=(const SessionCounter&) = delete;

    // Starts counting what the query finds without its limit. The connection is opened at the
    // first count and again after a failure.
    void start(const SessionQuery& query);
    // The count started last: -1 with the reason when the database could not count it.
    int take(QString* error);

private:
    void run();

    const HistoryAddress address_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::optional<SessionQuery> asked_;
    std::optional<int> answer_;
    QString problem_;
    bool stopping_ = false;
    std::thread thread_;
};

}  // namespace vek
