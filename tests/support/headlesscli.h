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

struct CliOutput {
    int code = -1;  // -1: the program did not end normally in time
    QByteArray out, err;
};

// veklink-cli run with this environment.
inline CliOutput RunCliWith(const QStringList& args, const QProcessEnvironment& env,
                            int waitMs = 120000)
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(VEKLINK_CLI), args);
    CliOutput r;
    if (!p.waitForFinished(waitMs) || p.exitStatus() != QProcess::NormalExit)
        return r;
    r.code = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

// The exit status, or -1 when the program did not end normally within a minute.
inline int RunHeadlessCli(const QStringList& args, QByteArray* err = nullptr)
{
    const CliOutput r = RunCliWith(args, Headless(), 60000);
    if (err && r.code >= 0)
        *err = r.err;
    return r.code;
}

}  // namespace vek::test
