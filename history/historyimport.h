#pragma once
// Import of data log files that already exist: each readable file becomes a download of its
// instrument, in one transaction a file, so an import stopped half-way is completed by a second
// run and a file already known (same SHA-256) is skipped.
#include "history/historystore.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace vek {

struct ImportSummary {
    int files = 0;           // data log files found
    int imported = 0;        // new downloads
    int newSessions = 0;     // sessions not known before
    int known = 0;           // the same file was recorded before
    int unreadable = 0;      // not read, or read but no data log of an instrument
    int notRead = 0;         // of them, the files the system could not read
    int failed = 0;          // the database refused the record
    QStringList problems;    // "path: reason", one per file skipped or failed
    bool cancelled = false;  // stopped on request before the last file

    // "Imported 1,203 data logs: 5,880 new sessions, 14 already known, 2 unreadable"
    QString text() const;
    // 0 when every file was read and every data log in them recorded; 1 when the database
    // refused a file or the import was stopped; 3 when nothing could be read or any file could
    // not be read (no permission, a FIFO, a dangling or looping link).
    int exitCode() const;
};

// The import's outcome as the History tool shows it: the summary, then the files that were
// skipped (first those the collection could not take, then the import's), at most 15 of them
// with the number of the rest; lines end in "\r".
QString ImportReportText(const ImportSummary& sum, const QStringList& collectProblems);

// The files named, and the data log files (*.DataLog) in the folders named, recursively, each
// once, in a stable order. Every entry of that name is taken, whether or not it can be read (an
// unreadable file, a FIFO, a dangling or looping link), so that the import names it. Paths that
// do not exist and folders that cannot be listed are listed in problems.
QStringList CollectDataLogFiles(const QStringList& paths, QStringList* problems);

// The instrument a file belongs to: the serial slot of its upload header, else the digits before
// the first "_" of its name. Empty when neither names one.
QString SerialOfDataLog(const QString& path, const QByteArray& bytes);

// Imports the files with the host and technician of stamp. A file is complete as its decoding
// says (DataMemoryContent::complete, as decode tells it), with the reason kept; an image without
// upload header whose status block no module holds (ImplausibleStatusNotice) is refused. progress
// is called before each file with the number done; returning false stops the import after the file
// in hand.
ImportSummary ImportDataLogs(HistoryStore& store, const QStringList& files,
                             const HistoryRecord& stamp,
                             const std::function<bool(int done, int total)>& progress = {});

}  // namespace vek
