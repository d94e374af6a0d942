#pragma once
// veklink-cli run as a child without a display and without a runtime folder, as from a service or
// over ssh: drawing must need neither. VEKLINK_CLI names the program.
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

namespace vek::test {

inline QProcessEnvironment Headless()
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"})
        env.remove(QString::fromLatin1(name));
    return env;
}

// The exit status, or -1 when the program did not end normally within a minute.
inline int RunHeadlessCli(const QStringList& args, QByteArray* err = nullptr)
{
    QProcess p;
    p.setProcessEnvironment(Headless());
    p.start(QStringLiteral(VEKLINK_CLI), args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit)
        return -1;
    if (err)
        *err = p.readAllStandardError();
    return p.exitCode();
}

}  // namespace vek::test
