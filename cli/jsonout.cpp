#include "cli/jsonout.h"

namespace vek {

JsonOut JsonOut::Bool(bool v)
{
    JsonOut j(Kind::Bool);
    j.scalar_ = v ? QStringLiteral("true") : QStringLiteral("false");
    return j;
}

JsonOut JsonOut::Int(qint64 v)
{
    JsonOut j(Kind::Int);
    j.scalar_ = QString::number(v);
    return j;
}

JsonOut JsonOut::String(const QString& v)
{
    JsonOut j(Kind::String);
    j.scalar_ = JsonQuote(v);
    return j;
}

JsonOut JsonOut::Strings(const QStringList& v)
{
    JsonOut j(Kind::Array);
    for (const QString& s : v)
        j.items_.append(String(s));
    return j;
}

JsonOut& JsonOut::add(const QString& key, const JsonOut& value)
{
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
    const QString pad(indent + 2, QLatin1Char(' '));
    const QString close(indent, QLatin1Char(' '));
    switch (kind_) {
    case Kind::Null: return QStringLiteral("null");
    case Kind::Bool:
    case Kind::Int:
    case Kind::String: return scalar_;
    case Kind::Array: {
        if (items_.isEmpty())
            return QStringLiteral("[]");
        QStringList parts;
        for (const JsonOut& i : items_)
            parts << pad + i.toText(indent + 2);
        return QStringLiteral("[\n") + parts.join(QStringLiteral(",\n")) + QLatin1Char('\n') +
               close + QLatin1Char(']');
    }
    case Kind::Object: {
        if (members_.isEmpty())
            return QStringLiteral("{}");
        QStringList parts;
        for (const auto& m : members_)
            parts << pad + JsonQuote(m.first) + QStringLiteral(": ") + m.second.toText(indent + 2);
        return QStringLiteral("{\n") + parts.join(QStringLiteral(",\n")) + QLatin1Char('\n') +
               close + QLatin1Char('}');
    }
    }
    return QString();
}

}  // namespace vek
