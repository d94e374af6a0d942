/*
 * Settles what a run starts with: ReadStartup loads the settings, fetches the remembered pick and
 * lets ResolveLinkChoice decide between them and the command line. The settings come first because
 * their Link key takes part in that decision. The help functions take keywords and defaults from
 * the driver table, so a new driver row shows up in them by itself.
 */
#include "connect/startup.h"

#include "connect/linkchoices.h"
#include "core/paths.h"

#include <QDir>

namespace vek {

std::optional<LinkChoice> ResolveLinkChoice(const std::optional<LinkChoice>& argument,
                                            const QString& settingsKey, const QString& settingsPath,
                                            const QString& remembered, QString* refused,
                                            QStringList* notes)
{
    if (argument)
        return argument;
    // A Link key that is set ends the search either way. When it does not parse, the result is
    // nullopt and the reason goes to refused; the remembered pick and the default are not tried,
    // so a mistyped key cannot silently lead to another link.
    if (!settingsKey.trimmed().isEmpty()) {
        QString why;
        const std::optional<LinkChoice> key = ParseLinkChoice(settingsKey, &why);
        if (!key && refused)
            *refused = QStringLiteral("The settings file %1: %2")
                           .arg(QDir::toNativeSeparators(settingsPath), why);
        return key;
    }
    if (!remembered.trimmed().isEmpty()) {
        QString why;
        if (const std::optional<LinkChoice> picked = ParseLinkChoice(remembered, &why))
            return picked;
        // A bad pick only leaves a note, and control goes on to the default.
        if (notes)
            notes->append(QStringLiteral("The remembered link is ignored: ") + why);
    }
    return DefaultLinkChoice();
}

Startup ReadStartup(const QString& iniPath, bool iniNamed,
                    const std::optional<LinkChoice>& linkArgument, const Folders& folders)
{
    Startup start;
    start.iniPath = iniPath.isEmpty() ? DefaultIniPath(folders) : iniPath;
    start.settings = LoadSettings(start.iniPath, &start.settingsError);
    // The default file may be missing, so its error is dropped; the settings stay as LoadSettings
    // returned them.
    if (!iniNamed)
        start.settingsError.clear();
    QString rememberedProblem;
    // Read even when the command line or the Link key wins, so a note about an unreadable file can
    // appear in those runs too. The choice is empty then, and ResolveLinkChoice passes over it
    // without a second note.
    const QString remembered = RememberedLinkChoice(folders, &rememberedProblem);
    if (!rememberedProblem.isEmpty())
        start.notes << QStringLiteral("The remembered link is ignored: ") + rememberedProblem;
    start.link = ResolveLinkChoice(linkArgument, start.settings.link, start.iniPath, remembered,
                                   &start.linkRefused, &start.notes);
    return start;
}

QString LinkOptionHelp()
{
    QString text = QStringLiteral(
                       "  --link LINK   how the interface box is reached; wins over the settings "
                       "key Link and\n"
                       "                the link picked in \"Interface Box…\" (default: %1):\n")
                       .arg(DefaultLinkChoice().text());
    for (const LinkDriver& driver : LinkDrivers()) {
        const QString form =
            QString::fromLatin1(driver.keyword)
            + (driver.takesPort ? QStringLiteral(":PORT") : QString())
            + (driver.alias ? QStringLiteral(" (") + QLatin1String(driver.alias) + QLatin1Char(')')
                            : QString());
        // The negative width pads on the right to 17 characters, which lines up the descriptions:
        // "Simulator (sim)" has 15 and gets two blanks. A longer form would not be cut but would
        // push its description to the right.
        text += QStringLiteral("                %1 %2\n")
                    .arg(form, -17)
                    .arg(QString::fromLatin1(driver.about));
    }
    return text;
}

QString SettingsFileHelp()
{
    return QStringLiteral(
               "Settings file (read only), the same for veklink and veklink-cli: veklink.ini\n"
               "beside the program (a source build: build/bin/veklink.ini), or, when the "
               "program's\n"
               "folder is not writable or it is installed, ~/.config/VekLink/veklink.ini. A full\n"
               "example: docs/veklink.ini.example, installed as\n"
               "/usr/share/doc/veklink/veklink.ini.example.\n")
           + SettingsKeysHelp(DefaultLinkChoice().text(), LinkChoiceSyntax())
           + QStringLiteral("Make a hash line with: veklink-cli hash-password --level 1|2\n");
}

}  // namespace vek
