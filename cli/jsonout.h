#pragma once
// JSON output of veklink-cli with members in the order they are added (QJsonObject sorts them).
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace vek {

class JsonOut {
public:
    static JsonOut null() { return JsonOut(Kind::Null); }
    static JsonOut boolean(bool v);
    static JsonOut integer(qint64 v);
    // Shortest text that reads back as the same double; whole numbers without a point.
    static JsonOut number(double v);
    static JsonOut string(const QString& v);
    static JsonOut strings(const QStringList& v);
    static JsonOut array() { return JsonOut(Kind::Array); }
    static JsonOut object() { return JsonOut(Kind::Object); }
    // A Qt JSON value, its object members in `keyOrder` first (at every depth), the rest sorted.
    static JsonOut fromJson(const QJsonValue& v, const QStringList& keyOrder = {});

    JsonOut& add(const QString& key, const JsonOut& value);  // object member
    JsonOut& append(const JsonOut& value);                   // array item

    // Two-space indentation, one member or item a line, no trailing newline.
    QString toText(int indent = 0) const;

private:
    enum class Kind { Null, Bool, Int, String, Array, Object };
    explicit JsonOut(Kind k) : kind_(k) {}
    void write(QString& out, int indent) const;
    Kind kind_;
    QString scalar_;
    QList<JsonOut> items_;
    QList<QPair<QString, JsonOut>> members_;
};

// The quoted, escaped JSON form of a text.
QString JsonQuote(const QString& text);

}  // namespace vek
