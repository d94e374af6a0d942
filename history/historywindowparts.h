#pragma once
// What the History tool's pages share: the roles on their cells, the texts of times and hours,
// the answers the history thread gives them and the way each question is asked.
#include "history/historystore.h"
#include "history/historywindow.h"
#include "history/workshop.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

class QLineEdit;
class QTableWidget;

namespace vek::historyparts {

// Roles beside kSortRole (historytables.h).
constexpr int kIdRole = Qt::UserRole + 1;
// On a session row's first cell: the serial, the start minutes and the name the viewer shows it by.
constexpr int kSerialRole = Qt::UserRole + 6;
constexpr int kStartRole = Qt::UserRole + 3;
constexpr int kTitleRole = Qt::UserRole + 4;
// The service state word of an instrument's row ("overdue", "due"), for the filter.
constexpr int kWordRole = Qt::UserRole + 5;

// "12345 2026-10-02 13-40": the instrument and the time, as the viewer's caption and the names
// it offers for exports and reports (no character a file name cannot hold).
QString ViewerTitle(const QString& serial, const QDateTime& time);
// What the viewer is shown for the session in a row: the session selected, named by its start.
DataLogToShow SessionToShow(const QTableWidget* table, int row);
// A record's time as `veklink-cli history` prints it: local, "2026-10-02 13:40".
QString LocalTime(const QDateTime& utc);
// Marks a date field whose text was refused: a red frame, the reason as its tip. An empty reason
// takes the mark away.
void MarkRefused(QLineEdit* field, const QString& reason);
QString Hours(qint64 minutes);
void FillSessionRows(QTableWidget* table, const QList<StoredSession>& sessions, bool withSerial,
                     const QDate& today);

// What the pages ask the history thread; opened is false (with the reason) when the database
// could not be used. A question that failed closes the connection, which the next one opens
// again.
struct Overview {
    bool opened = false;
    QString error;
    int waiting = 0;
    QList<InstrumentSummary> instruments;
};

struct InstrumentPage {
    bool opened = false;
    QString error;
    std::optional<InstrumentSummary> instrument;
    QList<HistoryEventRow> events;
    QList<DownloadRow> downloads;
    QList<StoredSession> sessions;
    RegisterEntry entry;
    QList<ServiceRecord> services;  // the standing ones
};

struct FoundSessions {
    bool opened = false;
    QString error;
    QList<StoredSession> sessions;
    int total = 0;
};

struct StoredFile {
    bool opened = false;
    bool ok = false;
    QString error;
    QString name;
    QByteArray bytes;
    std::optional<int> freeAirLitres;  // the instrument's register entry, when it knows it
    QString workPath;                  // the copy the history thread wrote for the viewer
};

struct DueAnswer {
    bool opened = false;
    QString error;
    QList<DueItem> items;
};

struct RosterAnswer {
    bool opened = false;
    QString error;
    QList<Wearer> wearers;
};

// A record checked against the database before it is handed to the recorder.
struct CheckAnswer {
    bool opened = false;
    QString error;
    QString refusal;
};

// A file written on the history thread.
struct WrittenFile {
    bool ok = false;
    QString error;
};

template <typename Answer>
HistoryStore* OpenFor(HistoryRecorder& recorder, Answer& answer)
{
    HistoryStore* store = recorder.store(&answer.error);
    answer.opened = store != nullptr;
    return store;
}

template <typename Answer>
void CloseAfterFailure(HistoryRecorder& recorder, const Answer& answer)
{
    if (!answer.error.isEmpty())
        recorder.closeConnection();
}

}  // namespace vek::historyparts

namespace vek {

template <typename Result>
void HistoryWindow::ask(std::function<Result(HistoryRecorder&)> question,
                        std::function<void(const Result&)> answer)
{
    ++waiting_;
    context_.worker->ask<Result>(this, std::move(question),
                                 [this, answer = std::move(answer)](const Result& result) {
                                     --waiting_;
                                     answer(result);
                                 });
}

}  // namespace vek
