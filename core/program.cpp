#include "core/program.h"

#include "core/paths.h"

#include <QCoreApplication>

namespace vek {

namespace {
QString g_settingsPath;
int g_version = 1;
}  // namespace

QString SettingsPath()
{
    return g_settingsPath.isEmpty() ? DefaultIniPath() : g_settingsPath;
}

void SetSettingsPath(const QString& path)
{
    g_settingsPath = path;
}

int VersionSetting()
{
    return g_version;
}

void SetVersionSetting(int version)
{
    g_version = version;
}

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("VekLink"));
}

}  // namespace vek
