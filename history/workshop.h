#pragma once
// The workshop's own record of its sets: the register (which set, station and cylinder a module
// sits in), the service records, the wearer roster, and what falls due. Each register change,
// service record and roster entry is a HistoryRecord of its own kind with its fields in the
// detail, so it is written, queued and synced like every record and never changed in place: the
// current state is the fold of the records in time order, and a correction is a new record.
#include "core/settings.h"
#include "history/historyrecord.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace vek {

// The record kinds of the workshop; their texts are what the database and the queue hold.
inline constexpr QLatin1String kRegisterKind = HistoryKindText(HistoryKind::Register);
inline constexpr QLatin1String kServiceRecordKind = HistoryKindText(HistoryKind::ServiceRecord);
inline constexpr QLatin1String kWearerKind = HistoryKindText(HistoryKind::Wearer);
inline bool IsWorkshopKind(const QString& kind)
{
    return kind == kRegisterKind || kind == kServiceRecordKind || kind == kWearerKind;
}

// ---- Year-month ("2024-03"), as a cylinder is stamped.

struct YearMonth {
    int year = 0;
    int month = 0;  // 1..12
    // "2024-03"; none for anything else.
    static std::optional<YearMonth> parse(const QString& text);
    QString text() const;
    // The first day of the month `months` later.
    QDate firstDayAfter(int months) const;
    friend bool operator==(const YearMonth&, const YearMonth&) = default;
};

// ---- The register.

enum class CylinderKind { Steel, Aluminium, HoopWrapped, Composite };
// "steel", "aluminium", "hoop-wrapped", "composite".
QLatin1String CylinderKindText(CylinderKind kind);
std::optional<CylinderKind> CylinderKindOf(const QString& text);

// One instrument's entry. As a change, only the fields it sets are present; an empty text given
// for a field clears it.
struct RegisterEntry {
    QString serial;              // the module's serial: whose entry
    std::optional<QString> set;  // the workshop's label ("BA-07"), unique among instruments
    std::optional<QString> station;
    std::optional<QString> vehicle;
    std::optional<QString> cylinderSerial;
    std::optional<CylinderKind> cylinderKind;
    std::optional<YearMonth> cylinderMade;
    std::optional<YearMonth> cylinderTested;  // last pressure test
    std::optional<int> freeAirLitres;
    std::optional<QString> notes;
    bool empty() const;
};

// A register change as recorded: the fields it set (present; a cleared field is an empty text in
// `cleared`), with who and when.
struct RegisterChange {
    QString key;
    QDateTime timeUtc;
    QString technician, login, host;
    RegisterEntry fields;  // what the change set
    QStringList cleared;   // JSON names of the fields it cleared
};

// The detail of a register record: the set fields by their JSON names ("set", "cylinderKind",
// …), a cleared field as null.
QJsonObject RegisterDetail(const RegisterEntry& change, const QStringList& cleared);
RegisterChange RegisterChangeOf(const QJsonObject& detail);
// The entry after the changes, oldest first.
RegisterEntry FoldRegister(const QString& serial, const QList<RegisterChange>& changes);
// The JSON names of the register's fields in their order.
QStringList RegisterFieldNames();

// ---- Service records.

enum class ServiceKind { Annual, Repair, AfterUse, Other };
// "annual", "repair", "after-use", "other".
QLatin1String ServiceKindText(ServiceKind kind);
std::optional<ServiceKind> ServiceKindOf(const QString& text);

struct ServiceCheck {
    QString name;
    bool pass = true;
    QString value;  // a measured value with its unit ("298 bar"); empty: none
};
// "NAME=pass|fail[:VALUE]"; none with the reason for anything else.
std::optional<ServiceCheck> ParseServiceCheck(const QString& text, QString* error);

struct ServiceRecord {
    qint64 id = 0;  // the database's id of the record; 0 until it is stored
    QString key;    // the record's unique key
    QString serial;
    QDate date;
    QString technician;
    ServiceKind kind = ServiceKind::Annual;
    QList<ServiceCheck> checks;
    bool pass = true;
    QString remarks;
    QDate nextDue;
    QString corrects;  // the key of the record this one corrects; empty: none
    // Who recorded it and when.
    QString login, host;
    QDateTime recordedUtc;
};

// The detail of a service record (all but id, key, serial and the recorder's stamp).
QJsonObject ServiceDetail(const ServiceRecord& record);
// The record from its detail; serial, key and stamp are the caller's.
ServiceRecord ServiceRecordOf(const QJsonObject& detail);
// Fail when any check failed.
bool ServicePassed(const QList<ServiceCheck>& checks);
// The records that stand: those no later record corrects, by date then time recorded.
QList<ServiceRecord> StandingServices(const QList<ServiceRecord>& records);

// ---- The wearer roster.

struct Wearer {
    QString name;
    QString id;  // the brigade's wearer id, unique
    QString station;
    QString tagText;  // what the tag gets: the name cut to kTagTextMaxLength unless given
};
// The name cut to what a tag holds.
QString DefaultTagText(const QString& name);
QJsonObject WearerDetail(const Wearer& w);
Wearer WearerOf(const QJsonObject& detail);

// A roster file read: the wearers, or the bad rows with their line numbers and nothing else.
struct RosterParse {
    QList<Wearer> wearers;
    QStringList errors;  // "line 4: no id"
    bool ok() const { return errors.isEmpty(); }
};
// CSV with a header naming name, id, station and optionally tag_name (any order).
RosterParse ParseRoster(const QByteArray& csv);

// What an import changes: the file's wearers that are new or differ from the roster's entry.
struct RosterImport {
    QList<Wearer> changed;
    int added = 0;  // of changed, those new to the roster
    int unchanged = 0;
};
RosterImport PlanRosterImport(const QList<Wearer>& roster, const QList<Wearer>& file);

// ---- Due rules.

struct DueRules {
    int serviceIntervalDays = kDefaultServiceIntervalDays;
    int cylinderTestMonths = kDefaultCylinderTestMonths;  // steel, aluminium, composite
    int hoopWrappedTestMonths = kDefaultHoopWrappedTestMonths;
    int cylinderLifeYears = kDefaultCylinderLifeYears;  // hoop-wrapped and composite
};
DueRules DueRulesOf(const VekSettings& settings);

enum class DueWhat { Service, CylinderTest, CylinderLife };
// "service", "cylinder-test", "cylinder-life".
QLatin1String DueWhatText(DueWhat what);

enum class DueStatus { Overdue, Due };
// "overdue", "due".
QLatin1String DueStatusText(DueStatus status);

struct DueItem {
    QString serial;
    QString set;      // empty: none registered
    QString station;  // empty: none registered
    DueWhat what = DueWhat::Service;
    std::optional<QDate> due;  // none: due now (no service on record)
    DueStatus status = DueStatus::Due;
    QString reason;  // "no service on record", "last service 2025-03-04", …
};

inline constexpr char kNoServiceOnRecord[] = "no service on record";

// What one instrument has for the rules.
struct DueFacts {
    RegisterEntry entry;
    std::optional<ServiceRecord> lastService;  // the latest standing record
};

// Every item due within withinDays of today and every overdue one, with no due date first and
// then oldest first.
QList<DueItem> DueItems(const QList<DueFacts>& instruments, const DueRules& rules,
                        const QDate& today, int withinDays);
// The next due a service record proposes: a passed service the interval after its date; a failed
// one its own date, since the set is out of use until it passes one.
QDate ProposedNextDue(const QDate& date, bool pass, int serviceIntervalDays);
// The service due date: the last service's next due (its date when it failed), else none: due
// now.
std::optional<QDate> ServiceDueDate(const DueFacts& facts, const DueRules& rules);

}  // namespace vek
