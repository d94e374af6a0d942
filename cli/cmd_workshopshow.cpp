// history show's workshop part, and the register entry and the service record as the workshop
// commands print them.
#include "cli/cmd_historysupport.h"
#include "cli/cmd_workshop.h"
#include "core/datetimeformat.h"
#include "core/textroutines.h"
#include "history/workshopstore.h"

#include <algorithm>

namespace vek {

namespace {

// An absent value becomes JSON null, but one that is present and empty stays an empty string. The
// text form below shows a dash for both.
JsonOut TextOrNull(const std::optional<QString>& text)
{
    return text ? JsonOut::string(*text) : JsonOut::null();
}

// A default QDate is invalid, so a date that was never set comes out as null. A set one reads like
// "2026-11-02".
JsonOut DateOrNull(const QDate& date)
{
    return date.isValid() ? JsonOut::string(date.toString(Qt::ISODate)) : JsonOut::null();
}

// An invalid date gives empty text, not a dash, so a line built with it simply ends after its
// label.
QString Iso(const QDate& date)
{
    return date.isValid() ? date.toString(Qt::ISODate) : QString();
}

// Present but empty text also prints as a dash, so the value column is never blank for a missing
// field.
QString OrDash(const std::optional<QString>& text)
{
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

// The overload for optional values that are not plain text. The text function runs only when there
// is a value, so it may use its argument without checking.
template <typename T, typename F>
QString OrDash(const std::optional<T>& v, F text)
{
    return v ? text(*v) : QStringLiteral("-");
}

QString ResultText(bool pass)
{
    return pass ? QStringLiteral("pass") : QStringLiteral("fail");
}

}  // namespace

// Every key is written on each call, with null for an absent optional, so a reader of the JSON can
// rely on the same set of keys. Values go in as stored, whereas the text form passes them through
// VisibleText.
JsonOut RegisterEntryJson(const RegisterEntry& e)
{
    JsonOut o = JsonOut::object();
    o.add(QStringLiteral("serial"), JsonOut::string(e.serial))
        .add(QStringLiteral("set"), TextOrNull(e.set))
        .add(QStringLiteral("station"), TextOrNull(e.station))
        .add(QStringLiteral("vehicle"), TextOrNull(e.vehicle))
        .add(QStringLiteral("cylinderSerial"), TextOrNull(e.cylinderSerial))
        .add(QStringLiteral("cylinderKind"),
             e.cylinderKind ? JsonOut::string(CylinderKindText(*e.cylinderKind)) : JsonOut::null())
        .add(QStringLiteral("cylinderMade"),
             e.cylinderMade ? JsonOut::string(e.cylinderMade->text()) : JsonOut::null())
        .add(QStringLiteral("cylinderTested"),
             e.cylinderTested ? JsonOut::string(e.cylinderTested->text()) : JsonOut::null())
        .add(QStringLiteral("freeAirLitres"),
             e.freeAirLitres ? JsonOut::integer(*e.freeAirLitres) : JsonOut::null())
        .add(QStringLiteral("notes"), TextOrNull(e.notes));
    return o;
}

// Builds one line per field with the values aligned in a column. Absent fields keep their line and
// show a dash.
QString RegisterEntryText(const RegisterEntry& e)
{
    const QList<std::pair<QString, QString>> fields = {
        {QStringLiteral("Serial #"), e.serial},
        {QStringLiteral("Set"), OrDash(e.set)},
        {QStringLiteral("Station"), OrDash(e.station)},
        {QStringLiteral("Vehicle"), OrDash(e.vehicle)},
        {QStringLiteral("Cylinder serial"), OrDash(e.cylinderSerial)},
        {QStringLiteral("Cylinder kind"),
         OrDash(e.cylinderKind, [](CylinderKind k) { return QString(CylinderKindText(k)); })},
        {QStringLiteral("Cylinder made"),
         OrDash(e.cylinderMade, [](const YearMonth& m) { return m.text(); })},
        {QStringLiteral("Cylinder tested"),
         OrDash(e.cylinderTested, [](const YearMonth& m) { return m.text(); })},
        {QStringLiteral("Free air"),
         OrDash(e.freeAirLitres, [](int l) { return QStringLiteral("%1 L").arg(l); })},
        {QStringLiteral("Notes"), OrDash(e.notes)},
    };
    // The column is as wide as the longest label plus its colon. "Cylinder tested" has 15
    // characters, so the width is 16 and "Serial #:" gets 7 spaces of padding.
    qsizetype width = 0;
    for (const auto& f : fields)
        width = qMax(width, f.first.size() + 1);
    QStringList lines;
    // A negative field width makes arg() pad on the right, which left-aligns the label. The value
    // is filled in last, so a "%1" inside a note is printed as it is and not taken for a
    // placeholder.
    for (const auto& [label, value] : fields)
        lines << QStringLiteral("%1 %2").arg(label + u':', -int(width)).arg(VisibleText(value));
    return lines.join(u'\n');
}

// The record's corrects field is not part of this object; AddWorkshopJson puts it beside the
// record in the trail.
JsonOut ServiceRecordJson(const ServiceRecord& r)
{
    JsonOut checks = JsonOut::array();
    for (const ServiceCheck& c : r.checks) {
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("name"), JsonOut::string(c.name))
            .add(QStringLiteral("result"), JsonOut::string(ResultText(c.pass)))
            .add(QStringLiteral("value"),
                 c.value.isEmpty() ? JsonOut::null() : JsonOut::string(c.value));
        checks.append(o);
    }
    JsonOut o = JsonOut::object();
    // An id of 0 or less means the record has no number yet: null here, "(queued)" in the text
    // form.
    o.add(QStringLiteral("id"), r.id > 0 ? JsonOut::integer(r.id) : JsonOut::null())
        .add(QStringLiteral("serial"), JsonOut::string(r.serial))
        .add(QStringLiteral("date"), DateOrNull(r.date))
        .add(QStringLiteral("technician"), JsonOut::string(r.technician))
        .add(QStringLiteral("kind"), JsonOut::string(ServiceKindText(r.kind)))
        .add(QStringLiteral("result"), JsonOut::string(ResultText(r.pass)))
        .add(QStringLiteral("checks"), checks)
        .add(QStringLiteral("remarks"), JsonOut::string(r.remarks))
        .add(QStringLiteral("nextDue"), DateOrNull(r.nextDue));
    return o;
}

QString ServiceRecordText(const ServiceRecord& r)
{
    QStringList lines;
    // All values go into a single arg() call, which replaces the placeholders in one pass. With
    // chained calls, a "%5" in a technician's name would be replaced too.
    lines << QStringLiteral("Service %1 of %2 on %3 by %4: %5, %6")
                 .arg(r.id > 0 ? QString::number(r.id) : QStringLiteral("(queued)"), r.serial,
                      Iso(r.date), VisibleText(r.technician), ServiceKindText(r.kind),
                      ResultText(r.pass));
    for (const ServiceCheck& c : r.checks)
        lines << QStringLiteral("  %1: %2%3")
                     .arg(VisibleText(c.name), ResultText(c.pass),
                          c.value.isEmpty() ? QString()
                                            : QStringLiteral(" (%1)").arg(VisibleText(c.value)));
    if (!r.remarks.isEmpty())
        lines << QStringLiteral("  Remarks: ") + VisibleText(r.remarks);
    lines << QStringLiteral("  Next due: ") + Iso(r.nextDue);
    if (!r.corrects.isEmpty())
        lines << QStringLiteral("  Corrects: ") + r.corrects;
    return lines.join(u'\n');
}

QString InstrumentNamed(HistoryStore& store, const QString& serialOrSet, QString* error)
{
    WorkshopStore ws(store);
    return ws.resolve(serialOrSet, error);
}

namespace {

// Who and when: "2026-11-02 09:14 Miller (mmiller@ws-3)".
QString Stamp(const QDateTime& utc, const QString& technician, const QString& login,
              const QString& host)
{
    // The parentheses appear as soon as either login or host is known, so a missing login leaves
    // "(@ws-3)".
    QString who = VisibleText(technician);
    if (!login.isEmpty() || !host.isEmpty())
        who += QStringLiteral(" (%1@%2)").arg(VisibleText(login), VisibleText(host));
    return (utc.isValid() ? DisplayLocal(utc) : QStringLiteral("-")) + u' ' + who;
}

// Lists the fields a change touched, separated by commas. For a field x, a null prints as "x
// cleared", the number 300 as "x 300" and the text North as x "North".
QString ChangeText(const RegisterChange& c)
{
    QStringList parts;
    const QJsonObject d = RegisterDetail(c.fields, c.cleared);
    // Walking the name list fixes the order of the fields; a QJsonObject on its own would give its
    // keys sorted.
    for (const QString& name : RegisterFieldNames()) {
        if (!d.contains(name))
            continue;
        const QJsonValue v = d.value(name);
        parts << (v.isNull()     ? name + QStringLiteral(" cleared")
                  : v.isDouble() ? QStringLiteral("%1 %2").arg(name).arg(v.toInt())
                                 : QStringLiteral("%1 \"%2\"").arg(name, v.toString()));
    }
    return parts.join(QStringLiteral(", "));
}

// What the text and the JSON output are both built from. The services include those that
// StandingServices leaves out, because the trail needs them all.
struct WorkshopShow {
    RegisterEntry entry;
    QList<ServiceRecord> services;  // all, oldest first
    QList<RegisterChange> changes;
};

// The error text is the only sign of failure, so it is cleared first; a message left from an
// earlier call would otherwise stop the reads. Each read runs only if the one before succeeded,
// and on false the result may be partly filled. The error pointer must not be null.
bool LoadShow(HistoryStore& store, const QString& serial, WorkshopShow* show, QString* error)
{
    WorkshopStore ws(store);
    error->clear();
    show->entry = ws.registerEntry(serial, error);
    if (error->isEmpty())
        show->services = ws.serviceRecords(serial, error);
    if (error->isEmpty())
        show->changes = ws.registerTrail(serial, error);
    return error->isEmpty();
}

}  // namespace

// Everything is loaded before the first line is printed, so a failed read returns false with no
// half-written output.
bool PrintWorkshopShow(CliContext& ctx, HistoryStore& store, const QString& serial, bool trail,
                       QString* error)
{
    WorkshopShow show;
    if (!LoadShow(store, serial, &show, error))
        return false;
    ctx.outLine(QString());
    ctx.outLine(QStringLiteral("Register:"));
    for (const QString& line : RegisterEntryText(show.entry).split(u'\n'))
        ctx.outLine(QStringLiteral("  ") + line);
    // The count and the list cover only the standing records. If StandingServices leaves out one
    // of three, the heading says "Services (2):" while the trail still lists three.
    const QList<ServiceRecord> standing = StandingServices(show.services);
    ctx.outLine(QString());
    ctx.outLine(QStringLiteral("Services (%1):").arg(standing.size()));
    for (const ServiceRecord& r : standing)
        for (const QString& line : ServiceRecordText(r).split(u'\n'))
            ctx.outLine(QStringLiteral("  ") + line);
    if (!trail)
        return true;
    ctx.outLine(QString());
    ctx.outLine(QStringLiteral("Trail:"));
    // Keeps the real time beside the finished text, so that sorting does not depend on how the
    // time is displayed.
    struct Line {
        QDateTime when;
        QString text;
    };
    QList<Line> lines;
    for (const RegisterChange& c : show.changes)
        lines.append({c.timeUtc, QStringLiteral("  %1  register %2: %3")
                                     .arg(Stamp(c.timeUtc, c.technician, c.login, c.host), c.key,
                                          VisibleText(ChangeText(c)))});
    for (const ServiceRecord& r : show.services)
        lines.append(
            {r.recordedUtc,
             QStringLiteral("  %1  service %2 (%3): %4 %5 %6%7")
                 .arg(Stamp(r.recordedUtc, r.technician, r.login, r.host), QString::number(r.id),
                      r.key, Iso(r.date), ServiceKindText(r.kind), ResultText(r.pass),
                      r.corrects.isEmpty() ? QString()
                                           : QStringLiteral(", corrects ") + r.corrects)});
    // Changes and services were appended one group after the other and are merged here by time.
    // The sort must be stable: at equal times a register change stays before a service, and
    // records of one kind keep the order the store gave.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const Line& a, const Line& b) { return a.when < b.when; });
    for (const Line& l : lines)
        ctx.outLine(l.text);
    return true;
}

// The object is touched only after the load has succeeded, so on false it is as the caller passed
// it.
bool AddWorkshopJson(JsonOut& object, HistoryStore& store, const QString& serial, bool trail,
                     QString* error)
{
    WorkshopShow show;
    if (!LoadShow(store, serial, &show, error))
        return false;
    JsonOut services = JsonOut::array();
    for (const ServiceRecord& r : StandingServices(show.services))
        services.append(ServiceRecordJson(r));
    object.add(QStringLiteral("register"), RegisterEntryJson(show.entry))
        .add(QStringLiteral("services"), services);
    if (!trail)
        return true;
    // In the order they were made, as the text's trail.
    QList<std::pair<QDateTime, JsonOut>> made;
    // Writes the fields both kinds of trail entry share, so they have the same keys in the same
    // order. Times are UTC here, while the text trail shows local time.
    auto who = [](JsonOut& o, const QString& key, const QDateTime& utc, const QString& technician,
                  const QString& login, const QString& host) {
        o.add(QStringLiteral("key"), JsonOut::string(key))
            .add(QStringLiteral("timeUtc"), JsonOut::string(IsoUtc(utc, IsoPrecision::Seconds)))
            .add(QStringLiteral("technician"), JsonOut::string(technician))
            .add(QStringLiteral("login"), JsonOut::string(login))
            .add(QStringLiteral("host"), JsonOut::string(host));
    };
    for (const RegisterChange& c : show.changes) {
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("record"), JsonOut::string(kRegisterKind));
        who(o, c.key, c.timeUtc, c.technician, c.login, c.host);
        // Uses the same detail object and name list as ChangeText, so both trails report the same
        // fields.
        o.add(QStringLiteral("changes"),
              JsonOut::fromJson(RegisterDetail(c.fields, c.cleared), RegisterFieldNames()));
        made.append({c.timeUtc, o});
    }
    for (const ServiceRecord& r : show.services) {
        JsonOut o = JsonOut::object();
        o.add(QStringLiteral("record"), JsonOut::string(kServiceRecordKind));
        who(o, r.key, r.recordedUtc, r.technician, r.login, r.host);
        o.add(QStringLiteral("service"), ServiceRecordJson(r))
            .add(QStringLiteral("corrects"),
                 r.corrects.isEmpty() ? JsonOut::null() : JsonOut::string(r.corrects));
        made.append({r.recordedUtc, o});
    }
    // Compares the times only, with the same tie rule as the text trail, so both forms list the
    // entries in the same order.
    std::stable_sort(made.begin(), made.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    JsonOut list = JsonOut::array();
    for (const auto& m : made)
        list.append(m.second);
    // Without trail the key is missing altogether; with trail and no records it is an empty array.
    object.add(QStringLiteral("trail"), list);
    return true;
}

}  // namespace vek
