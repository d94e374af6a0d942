/*
 * Turns the command line into ProgramArguments, builds the help text and tells whether a display
 * can be expected. main parses twice: first the raw arguments, before the application object
 * exists, and later those the toolkit has left, from which it takes just the data log's path.
 * Parsing stops at the first refused option but keeps what it had found, so a --help before the
 * mistake still wins, as main looks at help and version before ok.
 */
#include "app/options.h"

#include "connect/startup.h"

namespace vek {

QString ProgramUsage()
{
    return QStringLiteral(
               "usage: veklink [--link LINK] [--ini FILE] [FILE.DataLog]\n"
               "       veklink --help | --version\n"
               "\n"
               "Options:\n")
           + LinkOptionHelp()
           + QStringLiteral(
               "  --ini FILE    settings file to read instead of the default one\n"
               "  --help        this text\n"
               "  --version     the program's version\n"
               "  FILE.DataLog  a data log file to open in the viewer at start\n"
               "Toolkit options such as -platform NAME are passed on.\n"
               "\n")
           + SettingsFileHelp() + QStringLiteral("\nWithout a display, use veklink-cli.\n");
}

bool DisplayMissing(const QStringList& arguments, const QProcessEnvironment& environment)
{
#if defined(Q_OS_WIN) || defined(Q_OS_MACOS)
    // These systems need no display variable, so the answer is fixed and main goes on.
    Q_UNUSED(arguments);
    Q_UNUSED(environment);
    return false;
#else
    // A variable that is set but empty counts as missing, so DISPLAY= alone does not pass.
    auto set = [&environment](const char* name) {
        return !environment.value(QString::fromLatin1(name)).isEmpty();
    };
    if (set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM"))
        return false;
    // Just the option's presence matters here; whether the platform it names works is left to the
    // toolkit.
    for (const QString& arg : arguments)
        if (arg == QLatin1String("-platform") || arg == QLatin1String("--platform")
            || arg.startsWith(QLatin1String("-platform="))
            || arg.startsWith(QLatin1String("--platform=")))
            return false;
    return true;
#endif
}

QString NoDisplayMessage()
{
    return QStringLiteral(
        "veklink: no display (neither DISPLAY nor WAYLAND_DISPLAY is set); on a text console use "
        "veklink-cli (veklink-cli --help)");
}

ProgramArguments ParseProgramArguments(const QStringList& arguments)
{
    ProgramArguments out;
    auto refuse = [&out](const QString& why) {
        out.ok = false;
        out.error = why;
        return out;
    };
    // arguments[0] is the program itself.
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        QString name = arg;
        QString value;
        bool hasValue = false;
        // Splits at the first equals sign, so --ini=a=b gives the name --ini and the value a=b.
        // Options with a single dash stay whole.
        const int eq = arg.indexOf(u'=');
        if (arg.startsWith(QLatin1String("--")) && eq > 0) {
            name = arg.left(eq);
            value = arg.mid(eq + 1);
            hasValue = true;
        }
        if (name == QLatin1String("--help") || name == QLatin1String("-h")) {
            out.help = true;
            continue;
        }
        if (name == QLatin1String("--version")) {
            out.version = true;
            continue;
        }
        // A later plain argument replaces an earlier one. In the raw arguments this can also be a
        // toolkit option's value, such as NAME after -platform, which is why main takes the path
        // from the second parse.
        if (!arg.startsWith(u'-')) {
            out.dataLogPath = arg;
            continue;
        }
        // Anything else belongs to the toolkit (-platform, -style ...), which ignores what it
        // does not know.
        if (name != QLatin1String("--link") && name != QLatin1String("--ini"))
            continue;
        // The next argument is taken as it stands, even with a leading dash, and stepping i over
        // it keeps it from being read again as a data log.
        if (!hasValue) {
            if (i + 1 >= arguments.size())
                return refuse(QStringLiteral("%1 needs a value").arg(name));
            value = arguments[++i];
        }
        if (name == QLatin1String("--link")) {
            QString why;
            out.linkChoice = ParseLinkChoice(value, &why);
            if (!out.linkChoice)
                return refuse(why);
        } else {
            // Reached by --ini= too. An empty iniPath means the default file, so letting it
            // through would hide the mistake.
            if (value.isEmpty())
                return refuse(QStringLiteral("--ini needs a file name"));
            out.iniPath = value;
        }
    }
    return out;
}

}  // namespace vek
