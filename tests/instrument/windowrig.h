#pragma once
// The instrument window as the main window makes it, on the simulated box of the flow tests.
#include "instrument/instrumentwindow.h"
#include "protocol/frame.h"
#include "tests/support/simrig.h"

#include <memory>

namespace vek::test {

inline QByteArray Req(quint8 addr, quint8 cmd, quint8 p1 = 0, quint8 p2 = 0, quint8 p3 = 0)
{
    return BuildModuleRequest(addr, cmd, p1, p2, p3);
}

struct Host : ToolHost {
    int level = 0;
    QList<bool> busy;
    Messages messages;
    int accessLevel() const override { return level; }
    void toolBusyChanged(bool b) override { busy << b; }
    const Messages& toolMessages() const override { return messages; }
};

// The window as the main window makes it: created with the host's level, then shown, with the
// rig's folders and clock. Without a rig it has a channel with no box behind it, folders in a
// temporary directory and the rig's usual time. Its messages are recorded, never shown.
struct Window {
    MessageRecorder messages;
    Host host;
    Channel noBox{nullptr};
    QTemporaryDir dir;
    Folders folders;
    FixedClock clock{QDateTime(QDate(2014, 3, 10), QTime(8, 5, 0))};
    std::unique_ptr<InstrumentWindow> form;
    explicit Window(int level = 0, const VekSettings& settings = {})
        : Window(nullptr, level, settings)
    {
    }
    explicit Window(SimRig& rig, int level = 0, const VekSettings& settings = {})
        : Window(&rig, level, settings)
    {
    }
    InstrumentWindow* operator->() { return form.get(); }

private:
    Window(SimRig* rig, int level, const VekSettings& settings)
        : folders(rig ? rig->folders : Folders::at(dir.path()))
    {
        host.level = level;
        host.messages = messages.messages();
        form = std::make_unique<InstrumentWindow>(&host, rig ? *rig->channel : noBox, settings,
                                                  folders, rig ? rig->wallClock : clock);
        form->show();
    }
};

}  // namespace vek::test
