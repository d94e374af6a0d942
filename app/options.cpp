#include "app/options.h"

namespace vek {

bool IsLinkChoice(const QString& choice)
{
    const QString s = choice.toLower();
    if (s == QLatin1String("d2xx") || s == QLatin1String("serial") || s == QLatin1String("sim")
        || s == QLatin1String("simulator"))
        return true;
    return s.startsWith(QLatin1String("serial:")) && choice.size() > 7;
}

QString ProgramUsage()
{
    return QStringLiteral("usage: veklink [--link d2xx|serial|serial:PORT|sim] [--ini FILE] [FILE.DataLog]\n");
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
        if (!arg.startsWith(u'-')) {
            out.dataLogPath = arg;
            continue;
        }
        // Anything else belongs to the toolkit (-platform, -style ...), which ignores what it
        // does not know.
        if (name != QLatin1String("--link") && name != QLatin1String("--ini")) continue;
        if (!hasValue) {
            if (i + 1 >= arguments.size()) return refuse(QStringLiteral("%1 needs a value").arg(name));
            value = arguments[++i];
        }
        if (name == QLatin1String("--link")) {
            if (!IsLinkChoice(value)) return refuse(QStringLiteral("unknown link: %1").arg(value));
            out.linkChoice = value;
        } else {
            if (value.isEmpty()) return refuse(QStringLiteral("--ini needs a file name"));
            out.iniPath = value;
        }
    }
    return out;
}

}  // namespace vek
