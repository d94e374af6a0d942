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
    static JsonOut Null() { return JsonOut(Kind::Null); }
    static JsonOut Bool(bool v);
    static JsonOut Int(qint64 v);
    // Shortest text that reads back as the same double; whole numbers without a point.
    static JsonOut Number(double v);
    static JsonOut String(const QString& v);
    static JsonOut Strings(const QStringList& v);
    static JsonOut Array() { return JsonOut(Kind::Array); }
    static JsonOut Object() { return JsonOut(Kind::Object); }
    // A Qt JSON value, its object members in `keyOrder` first (at every depth), the rest sorted.
    static JsonOut FromJson(const QJsonValue& v, const QStringList& keyOrder = {});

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
