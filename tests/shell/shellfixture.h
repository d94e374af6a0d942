#pragma once
// Shared pieces of the shell window tests: settings files, stub tools, a box that is never
// found, and answering modal windows.
#include "core/access.h"
#include "link/backend.h"
#include "ui/toolwindow.h"

#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

namespace vek::test {

inline const QString kLevel1Password = QStringLiteral("LADDERS");    // 7 letters
inline const QString kLevel2Password = QStringLiteral("HYDRANTS9");  // a 9-character word

// Hashes are made once per test program (argon2 with the smallest limits).
inline QString Level1Hash()
{
    static const QString h = vek::HashPassword(kLevel1Password, vek::HashStrength::Minimum);
    return h;
}
inline QString Level2Hash()
{
    static const QString h = vek::HashPassword(kLevel2Password, vek::HashStrength::Minimum);
    return h;
}

// Writes an ini file into dir and returns its path.
inline QString WriteIni(const QTemporaryDir& dir, const QString& settingsLines,
                        bool withPasswords = true)
{
    const QString path = dir.filePath(QStringLiteral("veklink.ini"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    QString text = QStringLiteral("[Settings]\n") + settingsLines + QStringLiteral("\n");
    if (withPasswords)
        text += QStringLiteral("[Access]\nLevel1=") + Level1Hash() + QStringLiteral("\nLevel2=")
                + Level2Hash() + QStringLiteral("\n");
    f.write(text.toUtf8());
    return path;
}

// A tool window standing in for the instrument window or the tag writer.
class StubTool : public vek::ToolWindow {
    Q_OBJECT
public:
    StubTool(vek::ToolKind toolKind, vek::ToolHost& host, QSize size)
        : vek::ToolWindow(&host), kind(toolKind), levelAtCreation(host.accessLevel())
    {
        resize(size);
        typed = new QLineEdit(this);
        typed->setObjectName(QStringLiteral("typed"));
        typed->setGeometry(10, 10, 120, 22);
        ++alive;
    }
    ~StubTool() override { --alive; }
    void applyAccessLevel(int level) override { applied.append(level); }

    vek::ToolKind kind;
    int levelAtCreation;
    QList<int> applied;
    bool closed = false;
    QLineEdit* typed = nullptr;
    static inline int alive = 0;
    static inline int created = 0;
    static inline QList<vek::ToolKind> closedKinds;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        closed = true;
        closedKinds.append(kind);
        vek::ToolWindow::closeEvent(event);
    }
};

inline vek::ToolFactories StubTools(QSize instrumentSize = QSize(600, 400),
                                    QSize tagSize = QSize(500, 300))
{
    vek::ToolFactories tools;
    tools.instrument = [instrumentSize](vek::ToolHost& host, vek::Channel&,
                                        const vek::VekSettings&) {
        ++StubTool::created;
        return new StubTool(vek::ToolKind::Instrument, host, instrumentSize);
    };
    tools.tagWriter = [tagSize](vek::ToolHost& host, vek::Channel&, const vek::VekSettings&) {
        ++StubTool::created;
        return new StubTool(vek::ToolKind::TagWriter, host, tagSize);
    };
    return tools;
}

// The library loads, but no attached device is the box.
class NoBoxBackend : public vek::LinkBackend {
public:
    QString name() const override { return QStringLiteral("NoBox"); }
    bool open(int, int, int, const QString&) override
    {
        ++opens;
        return false;
    }
    bool isOpen() const override { return false; }
    void close() override {}
    int write(const QByteArray&) override { return 0; }
    int readWithin(QByteArray&, int, int) override { return 0; }
    int opens = 0;
};

// Runs action on the modal window of type T as soon as one is open (polled from the event loop
// that the modal window runs). Gives up after many tries, so a missing window fails the check
// in the test instead of hanging it.
template <class T>
void WhenModal(std::function<void(T*)> action, int triesLeft = 500)
{
    QTimer::singleShot(10, [action, triesLeft]() {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget())) {
            action(w);
            return;
        }
        if (triesLeft > 0)
            WhenModal<T>(action, triesLeft - 1);
    });
}

}  // namespace vek::test
