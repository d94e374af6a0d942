/*
 * Builds a JSON value as a tree and turns it into indented text. Scalars get their final JSON text
 * when they are made, so writing only copies it. Arrays and objects keep copies of their children,
 * so a child must be complete before it is added: later changes to it do not reach the parent. The
 * text is then written recursively from the root, each level two spaces deeper than its parent.
 */
#include "cli/jsonout.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <cmath>

namespace vek {

JsonOut JsonOut::boolean(bool v)
{
    JsonOut j(Kind::Bool);
    j.scalar_ = v ? QStringLiteral("true") : QStringLiteral("false");
    return j;
}

JsonOut JsonOut::integer(qint64 v)
{
    JsonOut j(Kind::Int);
    j.scalar_ = QString::number(v);
    return j;
}

JsonOut JsonOut::number(double v)
{
    if (!std::isfinite(v))
        return null();  // JSON has no form for them
    // Fractions carry Kind::Int too; write() copies the stored text alike for both.
    JsonOut j(Kind::Int);
    // Below 9.0e15 a whole double is exact and fits qint64, so 3.0 gives "3". Others take the
    // shortest form: 0.1 stays "0.1" and 1e20 becomes "1e+20".
    j.scalar_ = v == std::trunc(v) && std::abs(v) < 9.0e15
                    ? QString::number(qint64(v))
                    : QString::number(v, 'g', QLocale::FloatingPointShortest);
    return j;
}

JsonOut JsonOut::fromJson(const QJsonValue& v, const QStringList& keyOrder)
{
    switch (v.type()) {
    case QJsonValue::Bool: return boolean(v.toBool());
    case QJsonValue::Double: return number(v.toDouble());
    case QJsonValue::String: return string(v.toString());
    case QJsonValue::Array: {
        JsonOut a = array();
        for (const QJsonValue& item : v.toArray())
            a.append(fromJson(item, keyOrder));
        return a;
    }
    case QJsonValue::Object: {
        const QJsonObject o = v.toObject();
        QStringList keys;
        // Only keys the object has are taken, and a key repeated in keyOrder counts once. With
        // keyOrder b, a, the members a, b, c come out as b, a, c.
        for (const QString& k : keyOrder)
            if (o.contains(k) && !keys.contains(k))
                keys << k;
        for (const QString& k : o.keys())  // sorted
            if (!keys.contains(k))
                keys << k;
        JsonOut out = object();
        for (const QString& k : keys)
            out.add(k, fromJson(o.value(k), keyOrder));
        return out;
    }
    case QJsonValue::Null:
    case QJsonValue::Undefined: break;
    }
    return null();
}

JsonOut JsonOut::string(const QString& v)
{
    JsonOut j(Kind::String);
    j.scalar_ = JsonQuote(v);
    return j;
}

JsonOut JsonOut::strings(const QStringList& v)
{
    JsonOut j(Kind::Array);
    for (const QString& s : v)
        j.items_.append(string(s));
    return j;
}

JsonOut& JsonOut::add(const QString& key, const JsonOut& value)
{
    // Keys are not compared with earlier ones: a key added twice is written twice.
    members_.append({key, value});
    return *this;
}

JsonOut& JsonOut::append(const JsonOut& value)
{
    items_.append(value);
    return *this;
}

QString JsonQuote(const QString& text)
{
    QString q;
    q.reserve(text.size() + 2);
    q += QLatin1Char('"');
    for (QChar c : text) {
        const ushort u = c.unicode();
        switch (u) {
        case '"': q += QStringLiteral("\\\""); break;
        case '\\': q += QStringLiteral("\\\\"); break;
        case '\n': q += QStringLiteral("\\n"); break;
        case '\r': q += QStringLiteral("\\r"); break;
        case '\t': q += QStringLiteral("\\t"); break;
        case '\b': q += QStringLiteral("\\b"); break;
        case '\f': q += QStringLiteral("\\f"); break;
        default:
            // Control characters (C0, DEL, C1) stay visible and terminal-safe.
            if (u < 0x20 || (u >= 0x7F && u <= 0x9F))
                q += QStringLiteral("\\u%1").arg(u, 4, 16, QLatin1Char('0'));
            else
                q += c;
        }
    }
    q += QLatin1Char('"');
    return q;
}

QString JsonOut::toText(int indent) const
{
    QString out;
    write(out, indent);
    return out;
}

// The first line gets no indentation, since it may follow a key; indent applies to the closing
// bracket, and members stand two deeper.
void JsonOut::write(QString& out, int indent) const
{
    switch (kind_) {
    case Kind::Null: out += QStringLiteral("null"); return;
    case Kind::Bool:
    case Kind::Int:
    case Kind::String: out += scalar_; return;
    case Kind::Array:
    case Kind::Object: break;
    }
    const bool isArray = kind_ == Kind::Array;
    const qsizetype count = isArray ? items_.size() : members_.size();
    // Without this return, an empty container would be split over two lines.
    if (count == 0) {
        out += isArray ? QStringLiteral("[]") : QStringLiteral("{}");
        return;
    }
    out += isArray ? QLatin1Char('[') : QLatin1Char('{');
    for (qsizetype i = 0; i < count; ++i) {
        // The comma precedes each item but the first, so none trails the last.
        out += i ? QStringLiteral(",\n") : QStringLiteral("\n");
        out += QString(indent + 2, QLatin1Char(' '));
        if (isArray) {
            items_.at(i).write(out, indent + 2);
        } else {
            out += JsonQuote(members_.at(i).first) + QStringLiteral(": ");
            members_.at(i).second.write(out, indent + 2);
        }
    }
    out += QLatin1Char('\n') + QString(indent, QLatin1Char(' '));
    out += isArray ? QLatin1Char(']') : QLatin1Char('}');
}

}  // namespace vek
