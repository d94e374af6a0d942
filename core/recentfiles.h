#pragma once
// The most recently opened data log files, newest first, kept in the user's configuration folder
// in a file of their own ("recent.ini"): the settings file stays read-only.
#include <QString>
#include <QStringList>

namespace vek {

class RecentFiles {
public:
    static constexpr int kMaxCount = 5;

    // storePath: the file that keeps the list; empty: RecentFilesStorePath().
    explicit RecentFiles(const QString& storePath = QString());

    QStringList Files() const;
    // Moves path (made absolute) to the front, drops the oldest beyond kMaxCount and saves.
    void Add(const QString& path);
    // Drops a file that could not be opened.
    void Remove(const QString& path);
    QString StorePath() const { return storePath_; }

private:
    void Save(const QStringList& files);
    // False (with a log line) when something other than a small regular file sits at the store:
    // a FIFO would block the start, a huge file cost its size in memory. A missing store is fine.
    bool StoreUsable() const;
    QString storePath_;
};

// "<user configuration folder>/recent.ini".
QString RecentFilesStorePath();

}  // namespace vek
