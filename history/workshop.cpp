/*
 * Converts workshop data to and from JSON objects (cylinder register changes, service records,
 * wearers) and works out what follows from them. Register changes read back by RegisterChangeOf
 * are folded in list order into one entry, and DueItems sets such entries and their last service
 * against the intervals in DueRules to list what falls due. Service records pass through
 * StandingServices, which drops the corrected ones and sorts the rest by date. A wearer list
 * arrives as CSV bytes, is checked by ParseRoster and compared with the present roster by
 * PlanRosterImport. The functions work on their arguments alone, so callers do the loading and
 * storing.
 */
#include "history/workshop.h"

#include "codec/taglayout.h"
#include "core/csvtext.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>
#include <algorithm>

namespace vek {

namespace {

// An empty string counts as no value, the same as a missing key or another JSON type. In a
// register change it therefore leaves the field as it was; only JSON null clears one.
std::optional<QString> TextOf(const QJsonValue& v)
{
    if (!v.isString() || v.toString().isEmpty())
        return std::nullopt;
    return v.toString();
}

// An invalid date becomes an empty string, which DateOf reads back as an invalid date, so "no
// date" survives the round trip.
QString DateText(const QDate& d)
{
    return d.isValid() ? d.toString(Qt::ISODate) : QString();
}

QDate DateOf(const QJsonValue& v)
{
    return QDate::fromString(v.toString(), Qt::ISODate);
}

}  // namespace

// Takes exactly four and two digits, with blanks allowed around them: " 2019-07 " gives July 2019,
// while "2019-7", "2019-13" and "1899-12" give nothing.
std::optional<YearMonth> YearMonth::parse(const QString& text)
{
    static const QRegularExpression shape(QStringLiteral("^(\\d{4})-(\\d{2})$"));
    const QRegularExpressionMatch m = shape.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int year = m.captured(1).toInt(), month = m.captured(2).toInt();
    if (year < 1900 || month < 1 || month > 12)
        return std::nullopt;
    return YearMonth{year, month};
}

QString YearMonth::text() const
{
    // Padded with zeros to four and two digits, because parse() refuses a month of one digit.
    return QStringLiteral("%1-%2")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'));
}

// Counts from the first of the month: 2019-05 with 60 months gives 2024-05-01, and with 0 months
// 2019-05-01 itself.
QDate YearMonth::firstDayAfter(int months) const
{
    return QDate(year, month, 1).addMonths(months);
}

QLatin1String CylinderKindText(CylinderKind kind)
{
    // Without a default label the compiler can warn when a new kind is not handled here. These
    // words are also what CylinderKindOf recognises, so changing one makes values stored under the
    // old word unreadable.
    switch (kind) {
    case CylinderKind::Steel: return QLatin1String("steel");
    case CylinderKind::Aluminium: return QLatin1String("aluminium");
    case CylinderKind::HoopWrapped: return QLatin1String("hoop-wrapped");
    case CylinderKind::Composite: return QLatin1String("composite");
    }
    return QLatin1String("");
}

std::optional<CylinderKind> CylinderKindOf(const QString& text)
{
    // Compares with the output of CylinderKindText, so the two directions cannot drift apart. A
    // new kind must be added to this list as well, or it can be written but not read back.
    for (CylinderKind k : {CylinderKind::Steel, CylinderKind::Aluminium, CylinderKind::HoopWrapped,
                           CylinderKind::Composite})
        if (text.trimmed().compare(CylinderKindText(k), Qt::CaseInsensitive) == 0)
            return k;
    return std::nullopt;
}

bool RegisterEntry::empty() const
{
    // The serial is left out on purpose of the test: it says which instrument is meant, not what
    // is known about it. An entry with only a serial is empty.
    return !set && !station && !vehicle && !cylinderSerial && !cylinderKind && !cylinderMade
           && !cylinderTested && !freeAirLitres && !notes;
}

QStringList RegisterFieldNames()
{
    // These are the JSON keys of RegisterDetail and RegisterChangeOf and the names FoldRegister
    // compares with. A new field has to be added in all of these places and in
    // RegisterEntry::empty(); a name missing here is not recognised as cleared.
    return {QStringLiteral("set"),
            QStringLiteral("station"),
            QStringLiteral("vehicle"),
            QStringLiteral("cylinderSerial"),
            QStringLiteral("cylinderKind"),
            QStringLiteral("cylinderMade"),
            QStringLiteral("cylinderTested"),
            QStringLiteral("freeAirLitres"),
            QStringLiteral("notes")};
}

// Writes a change, not a full entry: a field without a value gets no key at all, which
// RegisterChangeOf reads as "unchanged".
QJsonObject RegisterDetail(const RegisterEntry& e, const QStringList& cleared)
{
    QJsonObject o;
    auto text = [&](const char* name, const std::optional<QString>& v) {
        if (v)
            o.insert(QLatin1String(name), *v);
    };
    text("set", e.set);
    text("station", e.station);
    text("vehicle", e.vehicle);
    text("cylinderSerial", e.cylinderSerial);
    if (e.cylinderKind)
        o.insert(QStringLiteral("cylinderKind"), QString(CylinderKindText(*e.cylinderKind)));
    if (e.cylinderMade)
        o.insert(QStringLiteral("cylinderMade"), e.cylinderMade->text());
    if (e.cylinderTested)
        o.insert(QStringLiteral("cylinderTested"), e.cylinderTested->text());
    if (e.freeAirLitres)
        o.insert(QStringLiteral("freeAirLitres"), *e.freeAirLitres);
    text("notes", e.notes);
    // Null marks a field to be cleared. These go in last and replace an earlier value, so a name
    // that is both set and cleared ends up cleared.
    for (const QString& name : cleared)
        o.insert(name, QJsonValue());
    return o;
}

// The reverse of RegisterDetail, with the login read in addition. A cylinder kind or month that
// cannot be parsed is treated like a missing one and changes nothing.
RegisterChange RegisterChangeOf(const QJsonObject& d)
{
    RegisterChange c;
    RegisterEntry& e = c.fields;
    e.set = TextOf(d.value(QLatin1String("set")));
    e.station = TextOf(d.value(QLatin1String("station")));
    e.vehicle = TextOf(d.value(QLatin1String("vehicle")));
    e.cylinderSerial = TextOf(d.value(QLatin1String("cylinderSerial")));
    e.cylinderKind = CylinderKindOf(d.value(QLatin1String("cylinderKind")).toString());
    e.cylinderMade = YearMonth::parse(d.value(QLatin1String("cylinderMade")).toString());
    e.cylinderTested = YearMonth::parse(d.value(QLatin1String("cylinderTested")).toString());
    // The type is tested first because toInt() turns a missing key into 0, which would then
    // overwrite the known volume.
    if (d.value(QLatin1String("freeAirLitres")).isDouble())
        e.freeAirLitres = d.value(QLatin1String("freeAirLitres")).toInt();
    e.notes = TextOf(d.value(QLatin1String("notes")));
    for (const QString& name : RegisterFieldNames())
        if (d.contains(name) && d.value(name).isNull())
            c.cleared << name;
    c.login = d.value(QLatin1String("login")).toString();
    return c;
}

// Replays the changes in list order, so they must come oldest first for the newest value to win.
// For example, station "North", then vehicle "12", then station cleared leaves only vehicle "12".
RegisterEntry FoldRegister(const QString& serial, const QList<RegisterChange>& changes)
{
    RegisterEntry e;
    e.serial = serial;
    for (const RegisterChange& c : changes) {
        const RegisterEntry& f = c.fields;
        // Only a field that is present overwrites; an absent one keeps what earlier changes set.
        auto take = [](auto& into, const auto& from) {
            if (from)
                into = from;
        };
        take(e.set, f.set);
        take(e.station, f.station);
        take(e.vehicle, f.vehicle);
        take(e.cylinderSerial, f.cylinderSerial);
        take(e.cylinderKind, f.cylinderKind);
        take(e.cylinderMade, f.cylinderMade);
        take(e.cylinderTested, f.cylinderTested);
        take(e.freeAirLitres, f.freeAirLitres);
        take(e.notes, f.notes);
        // Clearing comes after the values of the same change, which gives it the same precedence
        // as in RegisterDetail. A later change can set the field again.
        for (const QString& name : c.cleared) {
            if (name == QLatin1String("set"))
                e.set.reset();
            else if (name == QLatin1String("station"))
                e.station.reset();
            else if (name == QLatin1String("vehicle"))
                e.vehicle.reset();
            else if (name == QLatin1String("cylinderSerial"))
                e.cylinderSerial.reset();
            else if (name == QLatin1String("cylinderKind"))
                e.cylinderKind.reset();
            else if (name == QLatin1String("cylinderMade"))
                e.cylinderMade.reset();
            else if (name == QLatin1String("cylinderTested"))
                e.cylinderTested.reset();
            else if (name == QLatin1String("freeAirLitres"))
                e.freeAirLitres.reset();
            else if (name == QLatin1String("notes"))
                e.notes.reset();
        }
    }
    return e;
}

QLatin1String ServiceKindText(ServiceKind kind)
{
    switch (kind) {
    case ServiceKind::Annual: return QLatin1String("annual");
    case ServiceKind::Repair: return QLatin1String("repair");
    case ServiceKind::AfterUse: return QLatin1String("after-use");
    case ServiceKind::Other: return QLatin1String("other");
    }
    return QLatin1String("");
}

std::optional<ServiceKind> ServiceKindOf(const QString& text)
{
    for (ServiceKind k :
         {ServiceKind::Annual, ServiceKind::Repair, ServiceKind::AfterUse, ServiceKind::Other})
        if (text.trimmed().compare(ServiceKindText(k), Qt::CaseInsensitive) == 0)
            return k;
    return std::nullopt;
}

// Returns nothing and fills error, which must not be null, when the text does not fit. "Flow =
// PASS:4.2" gives the name "Flow", a pass and the value "4.2".
std::optional<ServiceCheck> ParseServiceCheck(const QString& text, QString* error)
{
    const qsizetype eq = text.indexOf(u'=');
    if (eq < 0) {
        *error = QStringLiteral("%1: a check is NAME=pass|fail[:VALUE]").arg(text);
        return std::nullopt;
    }
    ServiceCheck c;
    c.name = text.left(eq).trimmed();
    const QString rest = text.mid(eq + 1);
    // Only the first colon after the equals sign separates, so "time=pass:10:30" keeps the value
    // "10:30". Without a colon the value is empty.
    const qsizetype colon = rest.indexOf(u':');
    const QString result = (colon < 0 ? rest : rest.left(colon)).trimmed().toLower();
    c.value = colon < 0 ? QString() : rest.mid(colon + 1).trimmed();
    if (c.name.isEmpty()) {
        *error = QStringLiteral("%1: the check has no name").arg(text);
        return std::nullopt;
    }
    if (result != QLatin1String("pass") && result != QLatin1String("fail")) {
        *error = QStringLiteral("%1: a check's result is pass or fail").arg(text);
        return std::nullopt;
    }
    c.pass = result == QLatin1String("pass");
    return c;
}

// An empty list passes, since all_of is true when there is nothing to test.
bool ServicePassed(const QList<ServiceCheck>& checks)
{
    return std::all_of(checks.cbegin(), checks.cend(),
                       [](const ServiceCheck& c) { return c.pass; });
}

// The overall result is written as the record has it and is not worked out again from the checks.
// The record's key is not part of the object, so it has to be kept beside it.
QJsonObject ServiceDetail(const ServiceRecord& r)
{
    QJsonArray checks;
    for (const ServiceCheck& c : r.checks)
        checks.append(QJsonObject{
            {QStringLiteral("name"), c.name},
            {QStringLiteral("result"), c.pass ? QStringLiteral("pass") : QStringLiteral("fail")},
            {QStringLiteral("value"), c.value}});
    QJsonObject o{
        {QStringLiteral("date"), DateText(r.date)},
        {QStringLiteral("technician"), r.technician},
        {QStringLiteral("kind"), QString(ServiceKindText(r.kind))},
        {QStringLiteral("checks"), checks},
        {QStringLiteral("result"), r.pass ? QStringLiteral("pass") : QStringLiteral("fail")},
        {QStringLiteral("remarks"), r.remarks},
        {QStringLiteral("nextDue"), DateText(r.nextDue)}};
    // Written only for a correction; ServiceRecordOf reads a missing key as an empty string, which
    // StandingServices takes as "corrects nothing".
    if (!r.corrects.isEmpty())
        o.insert(QStringLiteral("corrects"), r.corrects);
    return o;
}

ServiceRecord ServiceRecordOf(const QJsonObject& d)
{
    ServiceRecord r;
    r.date = DateOf(d.value(QLatin1String("date")));
    r.technician = d.value(QLatin1String("technician")).toString();
    // A missing or unknown kind is read as Other, so the record is kept and not refused.
    r.kind = ServiceKindOf(d.value(QLatin1String("kind")).toString()).value_or(ServiceKind::Other);
    for (const QJsonValue& v : d.value(QLatin1String("checks")).toArray()) {
        const QJsonObject c = v.toObject();
        r.checks.append({c.value(QLatin1String("name")).toString(),
                         c.value(QLatin1String("result")).toString() != QLatin1String("fail"),
                         c.value(QLatin1String("value")).toString()});
    }
    r.pass = d.value(QLatin1String("result")).toString() != QLatin1String("fail");
    r.remarks = d.value(QLatin1String("remarks")).toString();
    r.nextDue = DateOf(d.value(QLatin1String("nextDue")));
    r.corrects = d.value(QLatin1String("corrects")).toString();
    r.login = d.value(QLatin1String("login")).toString();
    return r;
}

// The keys are gathered in a pass of their own because a correction may come before or after the
// record it replaces. Corrections chain: if B corrects A and C corrects B, only C stands, as B
// still strikes out A although it is struck out itself.
QList<ServiceRecord> StandingServices(const QList<ServiceRecord>& records)
{
    QSet<QString> corrected;
    for (const ServiceRecord& r : records)
        if (!r.corrects.isEmpty())
            corrected.insert(r.corrects);
    QList<ServiceRecord> standing;
    for (const ServiceRecord& r : records)
        if (!corrected.contains(r.key))
            standing.append(r);
    // Oldest service first; of two on the same day the one recorded later comes last. Records
    // equal in both keep their order from the input.
    std::stable_sort(standing.begin(), standing.end(),
                     [](const ServiceRecord& a, const ServiceRecord& b) {
                         if (a.date != b.date)
                             return a.date < b.date;
                         return a.recordedUtc < b.recordedUtc;
                     });
    return standing;
}

QString DefaultTagText(const QString& name)
{
    // The second trim is needed because the cut can fall just after a space: with a limit of 5,
    // "Anna Berg" would be cut to "Anna " with the blank at its end.
    return name.simplified().left(kTagTextMaxLength).trimmed();
}

QJsonObject WearerDetail(const Wearer& w)
{
    return {{QStringLiteral("name"), w.name},
            {QStringLiteral("id"), w.id},
            {QStringLiteral("station"), w.station},
            {QStringLiteral("tagText"), w.tagText}};
}

Wearer WearerOf(const QJsonObject& d)
{
    // The values are matched by position, so their order must follow the members of Wearer.
    // Missing keys give empty strings.
    return {d.value(QLatin1String("name")).toString(), d.value(QLatin1String("id")).toString(),
            d.value(QLatin1String("station")).toString(),
            d.value(QLatin1String("tagText")).toString()};
}

// All or nothing: faulty rows are collected so that the user sees them together, but wearers are
// handed back only when the parse is ok(). A fault in the CSV form or the header ends the parse at
// once, as the rows cannot be assigned to columns then.
RosterParse ParseRoster(const QByteArray& bytes)
{
    RosterParse parse;
    QByteArray data = bytes;
    // Should the Latin-1 fallback be taken, the byte order mark would turn into three characters
    // in front of the first header name, and the column search would miss it.
    if (data.startsWith("\xEF\xBB\xBF"))
        data.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The decoder works lazily: the bytes are converted when the result becomes a QString, so
    // hasError() says something only after this assignment.
    QString text = utf8.decode(data);
    if (utf8.hasError())
        text = QString::fromLatin1(data);  // a spreadsheet's Windows export
    QList<CsvRow> rows;
    QString error;
    if (!ReadCsvRows(text, &rows, &error)) {
        parse.errors << error;
        return parse;
    }
    if (rows.isEmpty()) {
        parse.errors << QStringLiteral("line 1: no header (name,id,station[,tag_name])");
        return parse;
    }
    const QStringList header = rows.first().fields;
    // Columns are found by name, in any order and without regard to case; the first match counts.
    // -1 is a valid result for the optional tag_name column.
    auto column = [&](const char* name) {
        for (int i = 0; i < header.size(); ++i)
            if (header[i].trimmed().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
                return i;
        return -1;
    };
    const int cName = column("name"), cId = column("id"), cStation = column("station"),
              cTag = column("tag_name");
    if (cName < 0 || cId < 0 || cStation < 0) {
        parse.errors << QStringLiteral(
                            "line %1: the header names no %2 column "
                            "(name,id,station[,tag_name])")
                            .arg(rows.first().line)
                            .arg(cName < 0 ? QStringLiteral("name")
                                 : cId < 0 ? QStringLiteral("id")
                                           : QStringLiteral("station"));
        return parse;
    }
    // Maps an id to the line that holds it. Only rows without a fault are entered, so a row
    // repeating the id of a rejected row is not reported as a duplicate.
    QHash<QString, int> seen;
    for (qsizetype i = 1; i < rows.size(); ++i) {
        const CsvRow& row = rows[i];
        // A column that is absent (-1) or lies beyond the end of a short row gives an empty text.
        // Short rows therefore fail only when the name or id is missing, whereas too many fields
        // are an error.
        auto cell = [&](int c) {
            return c >= 0 && c < row.fields.size() ? row.fields[c].trimmed() : QString();
        };
        // simplified() turns tabs and line breaks inside a name into single spaces before the
        // control character test below; inside an id or a station they are reported.
        Wearer w{cell(cName).simplified(), cell(cId), cell(cStation), cell(cTag)};
        QStringList wrong;
        if (row.fields.size() > header.size())
            wrong << QStringLiteral("%1 fields where the header has %2")
                         .arg(row.fields.size())
                         .arg(header.size());
        if (w.name.isEmpty())
            wrong << QStringLiteral("no name");
        if (w.id.isEmpty())
            wrong << QStringLiteral("no id");
        else if (seen.contains(w.id))
            wrong << QStringLiteral("id %1 is on line %2 already").arg(w.id).arg(seen[w.id]);
        // Stops at the first hit, so a row carries this message once however many of its fields
        // are affected.
        for (const QString* t : {&w.name, &w.id, &w.station, &w.tagText})
            if (std::any_of(t->cbegin(), t->cend(),
                            [](QChar c) { return c.category() == QChar::Other_Control; })) {
                wrong << QStringLiteral("a control character");
                break;
            }
        if (w.tagText.size() > kTagTextMaxLength)
            wrong << QStringLiteral("tag_name is longer than a tag holds (%1 characters)")
                         .arg(kTagTextMaxLength);
        if (!wrong.isEmpty()) {
            parse.errors << QStringLiteral("line %1: %2").arg(row.line).arg(wrong.join(u"; "));
            continue;
        }
        seen.insert(w.id, row.line);
        // Filled in after the length test, which is no gap: DefaultTagText cuts the name to the
        // same limit.
        if (w.tagText.isEmpty())
            w.tagText = DefaultTagText(w.name);
        parse.wearers.append(w);
    }
    if (!parse.ok())
        parse.wearers.clear();
    return parse;
}

// The id alone decides who is who. With a roster of A and B and a file with A unchanged, B at
// another station and a new C, changed holds B and C, added is 1 and unchanged is 1. Wearers that
// are in the roster but not in the file are not mentioned in the plan, so an import removes
// nobody.
RosterImport PlanRosterImport(const QList<Wearer>& roster, const QList<Wearer>& file)
{
    QHash<QString, Wearer> known;
    for (const Wearer& w : roster)
        known.insert(w.id, w);
    RosterImport plan;
    for (const Wearer& w : file) {
        const auto it = known.constFind(w.id);
        if (it == known.cend()) {
            plan.changed.append(w);
            ++plan.added;
        } else if (it->name != w.name || it->station != w.station || it->tagText != w.tagText) {
            plan.changed.append(w);
        } else {
            ++plan.unchanged;
        }
    }
    return plan;
}

DueRules DueRulesOf(const VekSettings& s)
{
    // Filled by position: the order must match the members of DueRules, and swapped numbers would
    // compile without complaint.
    return {s.serviceIntervalDays, s.cylinderTestMonths, s.hoopWrappedTestMonths,
            s.cylinderLifeYears};
}

QLatin1String DueWhatText(DueWhat what)
{
    switch (what) {
    case DueWhat::Service: return QLatin1String("service");
    case DueWhat::CylinderTest: return QLatin1String("cylinder-test");
    case DueWhat::CylinderLife: return QLatin1String("cylinder-life");
    }
    return QLatin1String("");
}

QLatin1String DueStatusText(DueStatus status)
{
    return status == DueStatus::Overdue ? QLatin1String("overdue") : QLatin1String("due");
}

// A failed service proposes its own date, so the set is due at once. A pass on 2024-03-01 with 365
// days proposes 2025-03-01.
QDate ProposedNextDue(const QDate& date, bool pass, int serviceIntervalDays)
{
    return pass ? date.addDays(serviceIntervalDays) : date;
}

std::optional<QDate> ServiceDueDate(const DueFacts& facts, const DueRules& rules)
{
    if (!facts.lastService)
        return std::nullopt;
    const ServiceRecord& s = *facts.lastService;
    // A set that failed its service is out of use until it passes one.
    if (!s.pass)
        return s.date;
    // The date stored with the service wins over the interval, so a later change of the setting
    // moves only services stored without a next date.
    return s.nextDue.isValid() ? s.nextDue : s.date.addDays(rules.serviceIntervalDays);
}

// Lists what is overdue or falls due up to and including the horizon. With today 2024-06-10 and 30
// days the horizon is 2024-07-10: an item of 06-09 is overdue, those of 06-10 and 07-10 are due,
// and one of 07-11 is left out.
QList<DueItem> DueItems(const QList<DueFacts>& instruments, const DueRules& rules,
                        const QDate& today, int withinDays)
{
    QList<DueItem> items;
    // A negative span counts as 0, which still lists today's and overdue items.
    const QDate horizon = today.addDays(qMax(0, withinDays));
    for (const DueFacts& f : instruments) {
        const RegisterEntry& e = f.entry;
        // An item without a date passes the horizon test and is listed whatever the span, with the
        // status Due.
        auto add = [&](DueWhat what, std::optional<QDate> due, const QString& reason) {
            if (due && *due > horizon)
                return;
            items.append({e.serial, e.set.value_or(QString()), e.station.value_or(QString()), what,
                          due, due && *due < today ? DueStatus::Overdue : DueStatus::Due, reason});
        };
        if (!f.lastService) {
            add(DueWhat::Service, std::nullopt, QString::fromLatin1(kNoServiceOnRecord));
        } else {
            const ServiceRecord& s = *f.lastService;
            add(DueWhat::Service, ServiceDueDate(f, rules),
                QStringLiteral("last service %1%2")
                    .arg(DateText(s.date), s.pass ? QString() : QStringLiteral(" failed")));
        }
        const QString kind = e.cylinderKind ? QString(CylinderKindText(*e.cylinderKind))
                                                  + QStringLiteral(" cylinder")
                                            : QStringLiteral("cylinder");
        // A cylinder without a recorded test counts from its month of manufacture. With neither
        // month known there is no date to reckon from, and no test item is made.
        const std::optional<YearMonth> tested =
            e.cylinderTested ? e.cylinderTested : e.cylinderMade;
        if (tested) {
            // An unknown kind compares unequal to HoopWrapped and so gets the general interval.
            // With 36 months, a hoop-wrapped cylinder last tested in 2021-05 is due on 2024-05-01.
            const int months = e.cylinderKind == CylinderKind::HoopWrapped
                                   ? rules.hoopWrappedTestMonths
                                   : rules.cylinderTestMonths;
            add(DueWhat::CylinderTest, tested->firstDayAfter(months),
                e.cylinderTested
                    ? QStringLiteral("%1 last tested %2").arg(kind, e.cylinderTested->text())
                    : QStringLiteral("%1 made %2, no test on record")
                          .arg(kind, e.cylinderMade->text()));
        }
        // Only wrapped and composite cylinders have a limited life here. It runs from manufacture
        // and no test extends it: made 2010-03 with 15 years gives 180 months and 2025-03-01.
        if (e.cylinderMade
            && (e.cylinderKind == CylinderKind::HoopWrapped
                || e.cylinderKind == CylinderKind::Composite))
            add(DueWhat::CylinderLife, e.cylinderMade->firstDayAfter(rules.cylinderLifeYears * 12),
                QStringLiteral("%1 made %2, life %3 years")
                    .arg(kind, e.cylinderMade->text())
                    .arg(rules.cylinderLifeYears));
    }
    // Items without a date come first, then the earliest date. Checking has_value() first also
    // guards the dereference below: once both agree and the dates differ, both are set. Serial and
    // kind of item settle ties, so the order does not depend on that of the input.
    std::stable_sort(items.begin(), items.end(), [](const DueItem& a, const DueItem& b) {
        if (a.due.has_value() != b.due.has_value())
            return !a.due.has_value();
        if (a.due != b.due)
            return *a.due < *b.due;
        if (a.serial != b.serial)
            return a.serial < b.serial;
        return int(a.what) < int(b.what);
    });
    return items;
}

}  // namespace vek
