#pragma once
// The workshop's questions on an open database: the register, the service records, the roster
// and the due list, each folded from its records; and the records that change them, built and
// checked before they are written (a set number already taken, a date in the future). Only bound
// parameters reach SQL.
#include "history/historystore.h"
#include "history/workshop.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace vek {

// A refusal of a record for its own values: the CLI exits 2 on it.
struct WorkshopRefusal {
    QString message;
    explicit operator bool() const { return !message.isEmpty(); }
};

class WorkshopStore {
public:
    explicit WorkshopStore(HistoryStore& store) : store_(store) {}
    HistoryStore& store() { return store_; }

    // The serial a text names: a serial stored, else the instrument whose set number it is
    // (any letter case). Empty with no error: neither.
    QString resolve(const QString& serialOrSet, QString* error);
    // The instrument whose current set number this is; empty: none.
    QString setOwner(const QString& set, QString* error);

    // The current entry (the fold of its changes); the serial alone when none was recorded.
    RegisterEntry registerEntry(const QString& serial, QString* error);
    // Every instrument's entry that has one, by serial.
    QList<RegisterEntry> registerEntries(QString* error);
    // The changes of one instrument, oldest first.
    QList<RegisterChange> registerTrail(const QString& serial, QString* error);
    // A refusal when the change gives another instrument's set number or changes nothing.
    WorkshopRefusal checkRegister(const RegisterEntry& change, QString* error);

    // All records of one instrument (empty serial: of all), oldest first, corrected ones too.
    QList<ServiceRecord> serviceRecords(const QString& serial, QString* error);
    // By the database id ("17") or the key; none when no such record.
    std::optional<ServiceRecord> serviceRecord(const QString& idOrKey, QString* error);
    // A refusal for a date in the future (after today), no date, a next due before the date, or
    // a correction of a record that does not exist or belongs to another instrument. The record
    // it corrects, given by id or key, is then named by its key.
    WorkshopRefusal checkService(ServiceRecord* record, const QDate& today, QString* error);

    // The roster: each wearer id's latest entry, by name.
    QList<Wearer> roster(QString* error);
    std::optional<Wearer> wearer(const QString& id, QString* error);

    // The facts the due rules need, for every instrument the history holds.
    QList<DueFacts> dueFacts(QString* error);
    // The same by serial; of one instrument when serial is not null.
    QHash<QString, DueFacts> dueFactsBySerial(const QString& serial, QString* error);

    // Each summary's set, station, last service and service due date (of one instrument when
    // serial is not null); self tests and calibrations count as no service.
    bool fillSummaries(QList<InstrumentSummary>* list, const QString& serial,
                       int serviceIntervalDays, QString* error);

    // Records in one transaction: all or none. A record whose key is known adds nothing.
    bool writeAll(const QList<HistoryRecord>& records, int* written, QString* error);

private:
    // The records of one kind (of one instrument when serial is not null), oldest first.
    struct KindRow {
        qint64 id = 0;
        QString key, serial, host, technician;
        QDateTime timeUtc;
        QJsonObject detail;
    };
    QList<KindRow> rowsOfKind(QLatin1String kind, const QString& serial, QString* error);
    // Every instrument's entry by serial: a set number claimed later is taken from whoever held
    // it before, so two instruments never show one set.
    QHash<QString, RegisterEntry> foldedRegister(QString* error);

    HistoryStore& store_;
};

// The records the CLI and the History tool write, stamped from `stamp` (time, host, technician,
// key): a register change, a service record (its serial in record.serial), a roster entry.
HistoryRecord RegisterChangeRecord(const HistoryRecord& stamp, const RegisterEntry& change,
                                   const QStringList& cleared);
HistoryRecord ServiceRecordRecord(const HistoryRecord& stamp, const ServiceRecord& record);
HistoryRecord WearerRecord(const HistoryRecord& stamp, const Wearer& wearer);

}  // namespace vek
