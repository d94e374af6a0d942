/*
 * Turns saved data log files into history records, so that old downloads appear beside the
 * recorded ones. Paths given by the user are first expanded into a flat list without repeated
 * paths, which the import loop takes one file at a time: read, hash, decode, check, find serial
 * and time, write to the store. A file that fails at one step is counted and named, and the loop
 * goes on with the next. The counters gathered on the way yield the summary text, the report and
 * the exit code.
 */
#include "history/historyimport.h"

#include "codec/datalogfile.h"
#include "core/datetimeformat.h"
#include "core/numbertext.h"
#include "datalog/datamemory.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

namespace vek {

namespace {

// "<serial>_yyyymmdd_hhnn[...].DataLog": the minute the download wrote the file, local time.
QDateTime TimeOfDataLogName(const QString& fileName)
{
    // The underscore before the eight digits keeps a serial at the start of the name from being
    // taken for a date: "12345_20240309_1415.DataLog" gives 9 March 2024, 14:15.
    static const QRegularExpression stamp(QStringLiteral("_(\\d{8})_(\\d{4})"));
    const QRegularExpressionMatch m = stamp.match(fileName);
    if (!m.hasMatch())
        return {};
    // Digits that form no real date, such as month 13, give an invalid time, and the caller then
    // turns to the upload header.
    return QDateTime::fromString(m.captured(1) + m.captured(2), QStringLiteral("yyyyMMddHHmm"));
}

// The upload header's date and time slots, local time: the short date as the download wrote
// it, read in this PC's format, and "hh:nn" with any separator. Invalid when they cannot be
// read, or when they lie more than a day after the file was last written: a header written in
// another date format (day and month swapped) is not taken for the download's time.
QDateTime TimeOfUploadHeader(const UploadHeader& header, const QDateTime& modified)
{
    static const QRegularExpression hourMinute(QStringLiteral("^(\\d{1,2})\\D(\\d{2})$"));
    const QRegularExpressionMatch m = hourMinute.match(header.uploadTime.trimmed());
    if (!header.present || !m.hasMatch())
        return {};
    const QDate date = ParseShortDate(header.uploadDate, QLocale::system(), YearDigits::TwoOrFour);
    const QTime time(m.captured(1).toInt(), m.captured(2).toInt());
    const QDateTime when(date, time);
    // With a file last written on 5 March, a header read as 3 May is refused. Without a valid
    // modification time there is nothing to compare with and the header is accepted.
    if (!when.isValid() || (modified.isValid() && when > modified.addDays(1)))
        return {};
    return when;
}

}  // namespace

QString ImportSummary::text() const
{
    return QStringLiteral("Imported %1: %2, %3 already known, %4 unreadable")
        .arg(CountText(imported, QStringLiteral("data log"), QStringLiteral("data logs")),
             CountText(newSessions, QStringLiteral("new session"), QStringLiteral("new sessions")),
             FigureText(known), FigureText(unreadable));
}

QString ImportReportText(const ImportSummary& sum, const QStringList& collectProblems)
{
    // Problems from collecting the paths come first, so they are the last to be cut: of 18
    // problems, 15 are listed and "... and 3 more" follows.
    const QStringList problems = collectProblems + sum.problems;
    QString text = sum.text();
    if (!problems.isEmpty()) {
        const int shownProblems = 15;
        text += QStringLiteral("\r\rSkipped:\r") + problems.mid(0, shownProblems).join(u'\r');
        if (problems.size() > shownProblems)
            text += QStringLiteral("\r... and %1 more").arg(problems.size() - shownProblems);
    }
    return text;
}

int ImportSummary::exitCode() const
{
    // The order of the tests decides. No files, or none usable, gives 3 even after a cancel; a
    // store failure or a cancel then gives 1. Of five files, one that could not be read from disk
    // gives 3, while one that was read but not decoded gives 0.
    if (files == 0 || unreadable == files)
        return 3;
    if (failed > 0 || cancelled)
        return 1;
    return notRead > 0 ? 3 : 0;
}

QStringList CollectDataLogFiles(const QStringList& paths, QStringList* problems)
{
    QStringList files;
    QSet<QString> seen;
    auto add = [&](const QString& path) {
        // The absolute path does not resolve links, so a file and a link to it both stay in the
        // list; the hash in ImportDataLogs is what recognises equal content.
        const QString abs = QFileInfo(path).absoluteFilePath();
        if (!seen.contains(abs)) {
            seen.insert(abs);
            files.append(abs);
        }
    };
    for (const QString& p : paths) {
        const QFileInfo info(p);
        if (info.isDir()) {
            QStringList found;
            // Not only readable regular files: the others are named by the import, not passed
            // over. Linked folders are not followed (a loop would never end).
            QDirIterator it(p, QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo entry(it.next());
                if (entry.isDir() && !entry.isSymLink()) {
                    // On Unix a folder needs the execute permission as well as read before its
                    // entries can be reached.
                    if ((!entry.isReadable() || !entry.isExecutable()) && problems)
                        problems->append(
                            QStringLiteral("%1: the folder cannot be read (no permission)")
                                .arg(QDir::toNativeSeparators(entry.filePath())));
                    continue;
                }
                // Only a linked folder can still be a folder at this point; the second test keeps
                // one named like a data log out of the list.
                if (entry.fileName().endsWith(QLatin1String(".DataLog"), Qt::CaseInsensitive)
                    && !entry.isDir())
                    found.append(entry.filePath());
            }
            // The iterator promises no order. Sorting makes the import order repeatable, within
            // each given folder.
            found.sort();
            for (const QString& f : found)
                add(f);
        } else if (info.exists() || info.isSymLink()) {
            add(p);
        } else if (problems) {
            problems->append(
                QStringLiteral("%1: no such file or folder").arg(QDir::toNativeSeparators(p)));
        }
    }
    return files;
}

QString SerialOfDataLog(const QString& path, const QByteArray& bytes)
{
    const UploadHeader h = ReadUploadHeader(bytes);
    if (h.present && !h.serial.trimmed().isEmpty())
        return h.serial.trimmed();
    // "12345_20240309_1415.DataLog" gives "12345". A name without an underscore comes back whole,
    // ending included, so "12345.DataLog" fails the digits test and yields no serial.
    const QString prefix = QFileInfo(path).fileName().section(u'_', 0, 0);
    static const QRegularExpression digits(QStringLiteral("^\\d{1,10}$"));
    return digits.match(prefix).hasMatch() ? prefix : QString();
}

ImportSummary ImportDataLogs(HistoryStore& store, const QStringList& files,
                             const HistoryRecord& stamp,
                             const std::function<bool(int, int)>& progress)
{
    ImportSummary sum;
    sum.files = int(files.size());
    for (int i = 0; i < files.size(); ++i) {
        if (progress && !progress(i, int(files.size()))) {
            sum.cancelled = true;
            break;
        }
        const QString& path = files[i];
        const QString shown = QDir::toNativeSeparators(path);
        QByteArray bytes;
        QString error;
        if (!ReadDataMemoryFile(path, &bytes, &error)) {
            ++sum.unreadable;
            // Counted in unreadable as well: notRead is the part of it that exitCode() reports
            // even when other files succeeded.
            ++sum.notRead;
            sum.problems.append(shown + QStringLiteral(": ") + error);
            continue;
        }
        // The hash is looked up before decoding, so repeating an import over a large folder skips
        // the known files early.
        const QString sha = Sha256Hex(bytes);
        bool known = false;
        if (!store.knownImage(sha, &known, &error)) {
            ++sum.failed;
            sum.problems.append(shown + QStringLiteral(": ") + error);
            continue;
        }
        if (known) {
            ++sum.known;
            continue;
        }
        const DataMemoryContent content = LoadDataMemory(bytes, path);
        if (!content.statusOk) {
            ++sum.unreadable;
            sum.problems.append(shown + QStringLiteral(": ") + content.error);
            continue;
        }
        // Plausibility is judged against the local date of the import's stamp, the same for each
        // file of the run.
        if (const QString notice = ImplausibleStatusNotice(content.header, content.status,
                                                           stamp.timeUtc.toLocalTime().date());
            !notice.isEmpty()) {
            ++sum.unreadable;
            sum.problems.append(shown + QStringLiteral(": ") + notice);
            continue;
        }
        // What is not set below, the record keeps from the stamp. The instrument is reset, so that
        // no facts from the stamp are attached to another instrument's log.
        HistoryRecord r = stamp;
        r.kind = HistoryKindText(HistoryKind::Download);
        // The file's own hash: importing it again, from any PC, finds it known.
        r.key = QStringLiteral("import:") + sha;
        r.instrument = InstrumentFacts{};
        r.instrument.serial = SerialOfDataLog(path, bytes);
        if (r.instrument.serial.isEmpty()) {
            ++sum.unreadable;
            sum.problems.append(
                shown + QStringLiteral(": no serial number in its upload header or its name"));
            continue;
        }
        // The download's time: from the dated name the download gave the file, else from its
        // upload header; a copy's modification time may be the time it was copied, so it is
        // taken last and marked.
        const QFileInfo info(path);
        QString timeFrom = QStringLiteral("name");
        QDateTime when = TimeOfDataLogName(info.fileName());
        if (!when.isValid()) {
            timeFrom = QStringLiteral("header");
            when = TimeOfUploadHeader(content.header, info.lastModified());
        }
        if (!when.isValid()) {
            timeFrom = QLatin1String(kTimeFromFile);
            when = info.lastModified();
        }
        // Name and header hold local time, the history UTC: 14:15 at one hour ahead of UTC is
        // stored as 13:15.
        r.timeUtc = when.toUTC();
        r.fileName = info.fileName();
        r.bytes = bytes;
        // An incomplete image is still recorded, but marked as neither complete nor ok.
        r.complete = content.complete();
        r.ok = r.complete;
        r.message = QStringLiteral("Imported from %1").arg(shown)
                    + (timeFrom == QLatin1String(kTimeFromFile)
                           ? QStringLiteral("; its time is the file's modification time")
                           : QString());
        r.detail = QJsonObject{{QStringLiteral("importedFrom"), shown},
                               {QLatin1String(kTimeFromDetail), timeFrom}};
        int added = 0;
        // Points to the local content, which must stay alive and unchanged until write() returns.
        const DecodedImage decoded{&content, sha};
        switch (store.write(r, &error, &added, &decoded)) {
        case WriteResult::Written:
            ++sum.imported;
            sum.newSessions += added;
            break;
        // Can occur despite the lookup above, for instance when another program records the same
        // image between the two steps.
        case WriteResult::AlreadyKnown: ++sum.known; break;
        case WriteResult::Failed:
            ++sum.failed;
            sum.problems.append(shown + QStringLiteral(": ") + error);
            break;
        }
    }
    // A folder of old logs can bring in more rows than the database held before.
    constexpr int kRefreshStatisticsAfter = 100;
    if (sum.imported >= kRefreshStatisticsAfter)
        store.refreshStatistics();
    // Three files give the calls (0,3), (1,3), (2,3) and this closing (3,3), whose answer is
    // ignored because nothing is left to cancel.
    if (progress && !sum.cancelled)
        progress(int(files.size()), int(files.size()));
    return sum;
}

}  // namespace vek
