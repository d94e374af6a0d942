#pragma once
// The most recently opened data log files, newest first, kept in the user's configuration folder
// in a file of their own ("recent.ini"): the settings file stays read-only.
#include "core/log.h"
#include "core/paths.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vek {

class RecentFiles {
public:
    static constexpr int kMaxCount = 5;

    // storePath: the file that keeps the list (RecentFilesStorePath()). log: where a store that
    // cannot be used is told.
    explicit RecentFiles(const QString& storePath, LogSink log = {});

    // Read from the store each time; a store that is no regular file, is too large or cannot be
    // read gives an empty list.
    QStringList files() const;
    // Moves path (made absolute) to the front, drops the oldest beyond kMaxCount and saves.
    void add(const QString& path);
    // Drops a file that could not be opened.
    void remove(const QString& path);
    QString storePath() const { return storePath_; }

private:
    // The store read again, changed and written, under a lock that other programs honour.
    void update(const std::function<void(QStringList&)>& change);
    // False (with a log line) when something other than a small regular file sits at the store:
    // a FIFO would block the start, a huge file cost its size in memory. A missing store is fine
    // (and leaves bytes empty).
    bool storeUsable(QByteArray* bytes = nullptr) const;
    QString storePath_;
    LogSink log_;
};

// "recent.ini" in the configuration root.
QString RecentFilesStorePath(const Folders& folders);

}  // namespace vek
