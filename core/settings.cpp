#include "core/settings.h"

#include "core/paths.h"
#include "core/textroutines.h"

#include <QDir>
#include <QList>
#include <QStringDecoder>

namespace vek {

namespace {

struct IniEntry {
    QString section;
    QString key;
    QString value;
};

QString Unquote(const QString& value)
{
    if (value.size() >= 2) {
        const QChar first = value.front();
        if ((first == u'"' || first == u'\'') && value.back() == first)
            return value.mid(1, value.size() - 2);
    }
    return value;
}

// The usual profile rules: "[section]" headers, "key=value" lines, ";" or "#" comment lines,
// blanks around names and values ignored, one pair of surrounding quotes removed.
// A settings file is a few lines; anything near this size is not one.
constexpr qint64 kMaxIniSize = 1024 * 1024;

QList<IniEntry> ReadIni(const QString& iniPath, QString* error = nullptr)
{
    QList<IniEntry> entries;
    QByteArray bytes;
    if (!ReadRegularFile(iniPath, kMaxIniSize, &bytes, error))
        return entries;
    if (bytes.contains('\0')) {
        if (error)
            *error =
                QStringLiteral("\"%1\" holds bytes that no settings file holds; it is not read.")
                    .arg(QDir::toNativeSeparators(iniPath));
        return entries;
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    QString text = utf8.decode(bytes);
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);  // files written by old Windows editors

    QString section;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            const qsizetype close = line.indexOf(u']');
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        entries.append({section, line.left(eq).trimmed(), Unquote(line.mid(eq + 1).trimmed())});
    }
    return entries;
}

const QString* Find(const QList<IniEntry>& entries, const QString& section, const QString& key)
{
    for (const IniEntry& e : entries) {
        if (e.section.compare(section, Qt::CaseInsensitive) == 0
            && e.key.compare(key, Qt::CaseInsensitive) == 0)
            return &e.value;  // the first occurrence wins, as with the Windows profile functions
    }
    return nullptr;
}

}  // namespace

QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key,
                     const QString& defaultValue)
{
    const QList<IniEntry> entries = ReadIni(iniPath);
    const QString* value = Find(entries, section, key);
    return value ? *value : defaultValue;
}

VekSettings LoadSettings(const QString& iniPath, QString* error)
{
    VekSettings s;
    if (error)
        error->clear();
    const QList<IniEntry> entries = ReadIni(iniPath, error);
    if (error && !error->isEmpty())
        return s;
    auto value = [&](const char* section, const char* key) {
        return Find(entries, QLatin1String(section), QLatin1String(key));
    };

    if (const QString* v = value("Settings", "Debug"))
        s.debug = TextToBool(*v);
    if (const QString* v = value("Settings", "Version"))
        s.chartWithoutTemperature = TextToInt(*v).value_or(1) == 2;
    if (const QString* v = value("Settings", "ReadPageCount")) {
        s.readPageCount = TextToInt(*v).value_or(0);
        if (s.readPageCount < 0)
            s.readPageCount = 7;
    }
    if (const QString* v = value("Settings", "Link"); v && !v->isEmpty())
        s.link = *v;
    if (const QString* v = value("Settings", "Units"))
        s.units = v->trimmed();
    if (const QString* v = value("Settings", "PaperSize"))
        s.paperSize = v->trimmed();
    if (const QString* v = value("Access", "Level1"))
        s.level1Hash = *v;
    if (const QString* v = value("Access", "Level2"))
        s.level2Hash = *v;
    return s;
}

}  // namespace vek
