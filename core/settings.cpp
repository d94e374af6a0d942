/*
 * Turns the settings file into a VekSettings and describes its keys for help texts. ReadIni makes
 * the bytes into a list of section, key and value in file order, Find looks names up in it, and
 * LoadSettings converts what it finds, adding a notice where a checked value cannot be used.
 * Nothing is kept between calls: LoadSettings and ReadIniValue each read the file again. The key
 * table serves SettingsKeysHelp only; LoadSettings has its own names and conversions, so a new key
 * or a changed default needs both places edited.
 */
#include "core/settings.h"

#include "core/paths.h"
#include "core/textroutines.h"

#include <QDir>
#include <QFileInfo>
#include <QList>
#include <QStringDecoder>
#include <limits>

namespace vek {

namespace {

// One pair as read: names trimmed, value trimmed and unquoted. The section is empty for pairs that
// stand before the first header.
struct IniEntry {
    QString section;
    QString key;
    QString value;
};

// Removes one pair only, and only if both ends match: "'x'" in double quotes becomes 'x' with its
// single quotes kept, while "x' stays as it is.
QString Unquote(const QString& value)
{
    // A lone quote mark is its own first and last character; without this test it would count as a
    // pair and vanish. front() also needs a non-empty string.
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

// An empty list means either a refused file or one without pairs; only the error text tells them
// apart. A missing file is an error too, since ReadRegularFile reports it.
QList<IniEntry> ReadIni(const QString& iniPath, QString* error = nullptr)
{
    QList<IniEntry> entries;
    QByteArray bytes;
    if (!ReadRegularFile(iniPath, kMaxIniSize, &bytes, error))
        return entries;
    // UTF-16 text in Latin letters has a zero byte in each character, so such a file is refused
    // here with a message instead of being split into nonsense.
    if (bytes.contains('\0')) {
        if (error)
            *error =
                QStringLiteral("\"%1\" holds bytes that no settings file holds; it is not read.")
                    .arg(QDir::toNativeSeparators(iniPath));
        return entries;
    }
    // The mark must go before the Latin-1 fallback as well: there its three bytes would become
    // letters in front of the first "[", and that section header would be missed.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    QStringDecoder utf8(QStringDecoder::Utf8);
    // The assignment to a QString is what runs the decoder, so hasError() has an answer only after
    // it.
    QString text = utf8.decode(bytes);
    // One bad sequence switches the whole file: a lone byte B0 is a degree sign in Latin-1 but
    // invalid in UTF-8. Proper UTF-8 letters elsewhere in that file then come out as two or more
    // characters.
    if (utf8.hasError())
        text = QString::fromLatin1(bytes);  // files written by old Windows editors

    QString section;
    const QStringList lines = text.split(u'\n');
    for (const QString& raw : lines) {
        // Trimming also takes the carriage return that a Windows line ending leaves after the
        // split.
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            // For "[Access]" close is 7, so six characters from position 1 are taken. A header
            // without "]" runs to the end of its line, and text after "]" is ignored.
            const qsizetype close = line.indexOf(u']');
            section = (close < 0 ? line.mid(1) : line.mid(1, close - 1)).trimmed();
            continue;
        }
        // The first "=" divides the pair, so a database address ending in "?user=NAME" stays
        // whole. A line without "=" or with nothing before it is skipped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        // Trimmed before unquoting, so blanks inside quotes survive. A ";" after the value belongs
        // to it, which ServiceChecks relies on.
        entries.append({section, line.left(eq).trimmed(), Unquote(line.mid(eq + 1).trimmed())});
    }
    return entries;
}

// The pointer leads into entries and is good only while that list lives unchanged. Null means the
// key is absent; a key written with no value gives a pointer to an empty string.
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

// Keeps the written order and the first spelling of a repeated name: "Valve; Hose;;valve" gives
// Valve and Hose. Text of separators alone gives an empty list.
QStringList SplitServiceChecks(const QString& text)
{
    QStringList checks;
    for (const QString& part : text.split(u';')) {
        const QString name = part.trimmed();
        if (!name.isEmpty() && !checks.contains(name, Qt::CaseInsensitive))
            checks << name;
    }
    return checks;
}

// The array is static, so the returned span stays valid after the call.
std::span<const SettingKey> SettingKeys()
{
    // Link's value and help come from the link drivers (SettingsKeysHelp's caller).
    static constexpr SettingKey kKeys[] = {
        {"Settings", "Debug", "False", "False", "True or 1 (anything else is False)",
         "True or 1 shows the log panel"},
        {"Settings", "Version", "1", "1", "an integer",
         "2 charts sessions without the temperature"},
        {"Settings", "ReadPageCount", "0", "0", "an integer; a negative one is 7",
         "pages per request in a download (negative: 7)"},
        {"Settings", "Link", "", "Serial on Linux, D2XX on Windows",
         "D2XX, Serial, Serial:PORT or Simulator", ""},
        {"Settings", "Units", "psi-f", "psi-f", "psi-f or bar-c",
         "bar-c: bar and \u00B0C in charts and reports"},
        {"Settings", "PaperSize", "", "Letter in the US and a few other countries, else A4",
         "A4 or Letter", "reports' paper: A4 or Letter (else locale's)"},
        {"Settings", "ReportBrigade", "", "none", "any text",
         "brigade's name at the top of each report page"},
        {"Settings", "ReportLogo", "", "none", "a PNG or SVG file",
         "brigade's logo (PNG or SVG) on each report page"},
        {"Settings", "HistoryDatabase", "", "History.sqlite in the data folder",
         "a file path, postgresql://host[:port]/database?user=NAME, or off",
         "service history: FILE, postgresql://… or off"},
        {"Settings", "ServiceIntervalDays", "365", "365", "a positive number of days",
         "days from a service to the next one"},
        {"Settings", "ServiceChecks", "", kDefaultServiceChecks, "check names separated by ;",
         "a service's check list"},
        {"Settings", "CylinderTestMonths", "60", "60", "a positive number of months",
         "steel, aluminium, composite: months between tests"},
        {"Settings", "HoopWrappedTestMonths", "36", "36", "a positive number of months",
         "hoop-wrapped cylinders: months between tests"},
        {"Settings", "CylinderLifeYears", "15", "15", "a positive number of years",
         "hoop-wrapped and composite cylinders' life"},
        {"Settings", "LowAirPercent", "33", "33", "a whole percent from 1 to 99",
         "low air: this share of the cylinder's rated pressure"},
        {"Access", "Level1", "HASH", "none", "a line of veklink-cli hash-password --level 1",
         "password hash for the extended level"},
        {"Access", "Level2", "HASH", "none", "a line of veklink-cli hash-password --level 2",
         "password hash for the full level"},
    };
    return kKeys;
}

// LoadSettings adds at most one notice per key, so the first match is the whole answer; an empty
// string means there is none.
QString VekSettings::noticeFor(const QString& key) const
{
    for (const Notice& n : notices)
        if (n.key.compare(key, Qt::CaseInsensitive) == 0)
            return n.text;
    return QString();
}

// The order is that of the checks in LoadSettings, not that of the lines in the file.
QStringList VekSettings::noticeTexts() const
{
    QStringList texts;
    for (const Notice& n : notices)
        texts << n.text;
    return texts;
}

// Decided by territory, not language: French in Canada gives Letter, French in France A4.
QString UsualPaperSize(const QLocale& locale)
{
    switch (locale.territory()) {
    case QLocale::UnitedStates:
    case QLocale::Canada:
    case QLocale::Mexico:
    case QLocale::Chile:
    case QLocale::Colombia:
    case QLocale::Venezuela:
    case QLocale::Philippines:
    case QLocale::PuertoRico: return QStringLiteral("Letter");
    default: return QStringLiteral("A4");
    }
}

// Unknown or empty text falls back to the locale's size, the same one LoadSettings names in its
// PaperSize notice; the two must stay in step.
QString PaperSizeOf(const QString& value, const QLocale& locale)
{
    const QString v = value.trimmed().toLower();
    if (v == QLatin1String("a4"))
        return QStringLiteral("A4");
    if (v == QLatin1String("letter"))
        return QStringLiteral("Letter");
    return UsualPaperSize(locale);
}

QString SettingsKeysHelp(const QString& linkDefault, const QString& linkValues)
{
    QString text;
    for (const SettingKey& k : SettingKeys()) {
        // The table leaves Link's sample and help empty; the caller's two texts fill that row.
        const bool link = qstrcmp(k.key, "Link") == 0;
        const QString sample = link ? linkDefault : QString::fromLatin1(k.sample);
        // The widths pad but never cut: "[Access]" gets two blanks, while
        // "ServiceIntervalDays=365" has 23 characters and pushes its help text to the right.
        text += QStringLiteral("  %1 %2 %3\n")
                    .arg(QStringLiteral("[%1]").arg(QLatin1String(k.section)), -10)
                    .arg(QLatin1String(k.key) + QLatin1Char('=') + sample, -20)
                    .arg(link ? linkValues : QString::fromUtf8(k.help));
    }
    return text;
}

// An unreadable file and a missing key both give defaultValue, without a message. A key written
// with an empty value gives the empty string instead.
QString ReadIniValue(const QString& iniPath, const QString& section, const QString& key,
                     const QString& defaultValue)
{
    const QList<IniEntry> entries = ReadIni(iniPath);
    const QString* value = Find(entries, section, key);
    return value ? *value : defaultValue;
}

VekSettings LoadSettings(const QString& iniPath, QString* error, const QLocale& locale)
{
    VekSettings s;
    // Cleared first because text in error is the sign of failure below; a message left from an
    // earlier call would otherwise end the load.
    if (error)
        error->clear();
    const QList<IniEntry> entries = ReadIni(iniPath, error);
    // Without an error pointer a failed read is not noticed here: the list is empty and the rest
    // runs as if no key were written.
    if (error && !error->isEmpty())
        return s;
    auto value = [&](const char* section, const char* key) {
        return Find(entries, QLatin1String(section), QLatin1String(key));
    };
    // Said once, with the value that is used instead of the one written.
    auto notice = [&s](const char* key, const QString& written, const QString& what,
                       const QString& used) {
        // Gives, for example, "Units=metric is not psi-f or bar-c; psi-f is used.", so used must
        // bring its own verb. All four texts go into one arg() call; in chained calls a "%3" typed
        // by the user would be taken for a place to fill.
        s.notices.append(
            {QLatin1String(key),
             QStringLiteral("%1=%2 is not %3; %4 used.")
                 .arg(QLatin1String(key), VisibleText(written.trimmed()), what, used)});
    };

    // Debug, Version and ReadPageCount read as ever: any text is a value, none is reported.
    if (const QString* v = value("Settings", "Debug"))
        s.debug = TextToBool(*v);
    // Only the number 2 switches this on; text that is no number counts as 1.
    if (const QString* v = value("Settings", "Version"))
        s.chartWithoutTemperature = TextToInt(*v).value_or(1) == 2;
    // "-1" gives 7, and text that is no number gives 0.
    if (const QString* v = value("Settings", "ReadPageCount")) {
        s.readPageCount = TextToInt(*v).value_or(0);
        if (s.readPageCount < 0)
            s.readPageCount = 7;
    }
    // A Link that names no link is refused by the start-up, which knows the drivers.
    if (const QString* v = value("Settings", "Link"); v && !v->isEmpty())
        s.link = *v;
    // The field keeps the written text even when a notice is given, so code that reads it still
    // meets unknown values. An empty value is accepted silently.
    if (const QString* v = value("Settings", "Units")) {
        s.units = v->trimmed();
        const QString u = s.units.toLower();
        if (!u.isEmpty() && u != QLatin1String("psi-f") && u != QLatin1String("bar-c"))
            notice("Units", *v, QStringLiteral("psi-f or bar-c"), QStringLiteral("psi-f is"));
    }
    if (const QString* v = value("Settings", "PaperSize")) {
        s.paperSize = v->trimmed();
        const QString p = s.paperSize.toLower();
        if (!p.isEmpty() && p != QLatin1String("a4") && p != QLatin1String("letter"))
            notice("PaperSize", *v, QStringLiteral("a paper size"),
                   UsualPaperSize(locale) + QStringLiteral(" is"));
    }
    if (const QString* v = value("Settings", "ReportBrigade"))
        s.reportBrigade = WithoutControlCharacters(v->trimmed());
    if (const QString* v = value("Settings", "ReportLogo"); v && !v->trimmed().isEmpty()) {
        // Whether the picture can be read is told when a report is made; its kind is told here.
        const QString path = v->trimmed();
        // Lower-cased, so "logo.PNG" passes. Unlike Units and PaperSize, a value that fails the
        // check is not stored.
        const QString suffix = QFileInfo(path).suffix().toLower();
        if (suffix == QLatin1String("png") || suffix == QLatin1String("svg"))
            s.reportLogo = path;
        else
            notice("ReportLogo", *v, QStringLiteral("a PNG or SVG file"),
                   QStringLiteral("no logo is"));
    }
    // Stored without a check or a notice.
    if (const QString* v = value("Settings", "HistoryDatabase"))
        s.historyDatabase = *v;
    // A whole number within its bounds; anything else keeps the default and is said once.
    auto whole = [&](const char* key, int* out, int min, int max, const QString& what,
                     const QString& used) {
        // A missing, blank or rejected value leaves *out untouched, so the field must already hold
        // its default, and the same number that used names. Both bounds are allowed: for
        // LowAirPercent 99 is taken and 100 gives a notice.
        const QString* v = value("Settings", key);
        if (!v || v->trimmed().isEmpty())
            return;
        const std::optional<int> n = TextToInt(*v);
        if (n && *n >= min && *n <= max)
            *out = *n;
        else
            notice(key, *v, what, used);
    };
    constexpr int kNoMax = std::numeric_limits<int>::max();
    whole("ServiceIntervalDays", &s.serviceIntervalDays, 1, kNoMax,
          QStringLiteral("a number of days"),
          QStringLiteral("%1 days are").arg(kDefaultServiceIntervalDays));
    // Set before the key is looked up, so that a missing or blank one keeps the default list.
    s.serviceChecks = SplitServiceChecks(QString::fromLatin1(kDefaultServiceChecks));
    if (const QString* v = value("Settings", "ServiceChecks"); v && !v->trimmed().isEmpty()) {
        const QStringList checks = SplitServiceChecks(*v);
        // Reached with an empty list by a value such as ";;", which is not blank but names no
        // check.
        if (!checks.isEmpty())
            s.serviceChecks = checks;
        else
            notice("ServiceChecks", *v, QStringLiteral("a list of checks"),
                   QStringLiteral("the default list is"));
    }
    whole("CylinderTestMonths", &s.cylinderTestMonths, 1, kNoMax,
          QStringLiteral("a number of months"),
          QStringLiteral("%1 months are").arg(kDefaultCylinderTestMonths));
    whole("HoopWrappedTestMonths", &s.hoopWrappedTestMonths, 1, kNoMax,
          QStringLiteral("a number of months"),
          QStringLiteral("%1 months are").arg(kDefaultHoopWrappedTestMonths));
    whole("CylinderLifeYears", &s.cylinderLifeYears, 1, kNoMax, QStringLiteral("a number of years"),
          QStringLiteral("%1 years are").arg(kDefaultCylinderLifeYears));
    whole("LowAirPercent", &s.lowAirPercent, 1, 99, QStringLiteral("a percent from 1 to 99"),
          QStringLiteral("%1 is").arg(kDefaultLowAirPercent));
    // Both hashes are taken as written; a malformed one gets no notice here.
    if (const QString* v = value("Access", "Level1"))
        s.level1Hash = *v;
    if (const QString* v = value("Access", "Level2"))
        s.level2Hash = *v;
    return s;
}

}  // namespace vek
