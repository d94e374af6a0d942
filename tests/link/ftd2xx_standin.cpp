// Test-only stand-in for the FTDI D2XX library: exports the calls the link uses, serves the
// simulated box behind them on the real clock, and records what it was given.
//
// Environment:
//   VEK_FTD2XX_DEVICES   descriptions of the attached devices, separated by "|" (unset: the box
//                        alone; empty: nothing attached)
//   VEK_FTD2XX_UNPLUGGED 1: the device is pulled out once opened: writes fail and the queue
//                        status reports an I/O error
//   VEK_FTD2XX_NOANSWER  1: the module never answers
//   VEK_FTD2XX_FAIL      name of a call that fails: CreateFile, SetCommTimeouts, SetupComm,
//                        GetCommState or SetCommState
// VekStandInReport() returns the calls so far, one line each; VekStandInReset() clears them.
#include "link/channel.h"
#include "link/d2xx_api.h"
#include "sim/device.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

using namespace vek::d2xx;

#define STANDIN_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::mutex g_mutex;
QByteArray g_report;

void Record(const QString& line)
{
    g_report += line.toUtf8() + '\n';
}

quint32 Tick()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

QStringList Devices()
{
    if (!qEnvironmentVariableIsSet("VEK_FTD2XX_DEVICES"))
        return {QString::fromLatin1(vek::kBoxDescription)};
    const QString list = qEnvironmentVariable("VEK_FTD2XX_DEVICES");
    return list.isEmpty() ? QStringList{} : list.split(QLatin1Char('|'));
}

bool Fails(const char* call)
{
    return qEnvironmentVariable("VEK_FTD2XX_FAIL") == QLatin1String(call);
}

QString Hex(quint32 v)
{
    return QStringLiteral("0x") + QString::number(v, 16);
}

struct Device {
    vek::sim::SimBox box;
    FtTimeouts timeouts{};
    FtDcb dcb{};
    QByteArray pending;  // arrived and counted by the queue status, not read yet
};

QList<Device*> g_open;

Device* Find(FtHandle handle)
{
    for (Device* d : g_open)
        if (d == handle)
            return d;
    return nullptr;
}

}  // namespace

STANDIN_EXPORT FtStatus FT_ListDevices(void* arg1, void* arg2, FtDword flags)
{
    std::lock_guard lock(g_mutex);
    const int index = int(reinterpret_cast<quintptr>(arg1));
    Record(QStringLiteral("ListDevices %1 %2").arg(index).arg(Hex(flags)));
    if (flags != (kListByIndex | kOpenByDescription) || !arg2)
        return 4;  // invalid parameter
    const QStringList devices = Devices();
    if (index < 0 || index >= devices.size())
        return kFtDeviceNotFound;
    const QByteArray text = devices.at(index).toLatin1().left(kDescriptionBufferSize - 1);
    std::memcpy(arg2, text.constData(), size_t(text.size()) + 1);
    return kFtOk;
}

STANDIN_EXPORT FtHandle FT_W32_CreateFile(const char* name, FtDword access, FtDword shareMode,
                                          void* security, FtDword create, FtDword flags,
                                          void* templ)
{
    std::lock_guard lock(g_mutex);
    Record(QStringLiteral("CreateFile \"%1\" %2 %3 %4 %5 %6 %7")
               .arg(QString::fromLatin1(name ? name : ""), Hex(access))
               .arg(shareMode)
               .arg(security ? "security" : "null")
               .arg(create)
               .arg(Hex(flags))
               .arg(templ ? "template" : "null"));
    const FtHandle invalid = reinterpret_cast<FtHandle>(intptr_t(-1));
    if (Fails("CreateFile") || !name || !(flags & kOpenByDescription)
        || !Devices().contains(QString::fromLatin1(name)))
        return invalid;
    auto* device = new Device;
    device->box.setPaced(true);
    device->box.faults().boxUnplugged =
        qEnvironmentVariable("VEK_FTD2XX_UNPLUGGED") == QLatin1String("1");
    device->box.faults().noAnswer =
        qEnvironmentVariable("VEK_FTD2XX_NOANSWER") == QLatin1String("1");
    // What the driver reports before the program sets its own values.
    std::memset(&device->dcb, 0x5A, sizeof device->dcb);
    g_open.append(device);
    return device;
}

STANDIN_EXPORT FtBool FT_W32_CloseHandle(FtHandle handle)
{
    std::lock_guard lock(g_mutex);
    Record(QStringLiteral("CloseHandle"));
    Device* device = Find(handle);
    if (!device)
        return 0;
    g_open.removeOne(device);
    delete device;
    return 1;
}

STANDIN_EXPORT FtBool FT_W32_SetCommTimeouts(FtHandle handle, FtTimeouts* t)
{
    std::lock_guard lock(g_mutex);
    Device* device = Find(handle);
    if (!device || !t)
        return 0;
    Record(QStringLiteral("SetCommTimeouts %1 %2 %3 %4 %5")
               .arg(t->ReadIntervalTimeout)
               .arg(t->ReadTotalTimeoutMultiplier)
               .arg(t->ReadTotalTimeoutConstant)
               .arg(t->WriteTotalTimeoutMultiplier)
               .arg(t->WriteTotalTimeoutConstant));
    device->timeouts = *t;
    return Fails("SetCommTimeouts") ? 0 : 1;
}

STANDIN_EXPORT FtBool FT_W32_SetupComm(FtHandle handle, FtDword readSize, FtDword writeSize)
{
    std::lock_guard lock(g_mutex);
    if (!Find(handle))
        return 0;
    Record(QStringLiteral("SetupComm %1 %2").arg(readSize).arg(writeSize));
    return Fails("SetupComm") ? 0 : 1;
}

STANDIN_EXPORT FtBool FT_W32_GetCommState(FtHandle handle, FtDcb* dcb)
{
    std::lock_guard lock(g_mutex);
    Device* device = Find(handle);
    if (!device || !dcb)
        return 0;
    Record(QStringLiteral("GetCommState"));
    *dcb = device->dcb;
    return Fails("GetCommState") ? 0 : 1;
}

#ifndef VEK_STANDIN_WITHOUT_SETCOMMSTATE
STANDIN_EXPORT FtBool FT_W32_SetCommState(FtHandle handle, FtDcb* dcb)
{
    std::lock_guard lock(g_mutex);
    Device* device = Find(handle);
    if (!device || !dcb)
        return 0;
    Record(
        QStringLiteral("SetCommState DCBlength=%1 BaudRate=%2 flags=%3 wReserved=%4 XonLim=%5 "
                       "XoffLim=%6 ByteSize=%7 Parity=%8 StopBits=%9")
            .arg(dcb->DCBlength)
            .arg(dcb->BaudRate)
            .arg(Hex(dcb->flags))
            .arg(dcb->wReserved)
            .arg(dcb->XonLim)
            .arg(dcb->XoffLim)
            .arg(dcb->ByteSize)
            .arg(dcb->Parity)
            .arg(dcb->StopBits)
        + QStringLiteral(" XonChar=%1 XoffChar=%2 ErrorChar=%3 EofChar=%4 EvtChar=%5 wReserved1=%6")
              .arg(Hex(quint8(dcb->XonChar)), Hex(quint8(dcb->XoffChar)))
              .arg(int(dcb->ErrorChar))
              .arg(int(dcb->EofChar))
              .arg(int(dcb->EvtChar))
              .arg(dcb->wReserved1));
    device->dcb = *dcb;
    return Fails("SetCommState") ? 0 : 1;
}
#endif

STANDIN_EXPORT FtBool FT_W32_WriteFile(FtHandle handle, void* buffer, FtDword size,
                                       FtDword* written, void* overlapped)
{
    std::lock_guard lock(g_mutex);
    Device* device = Find(handle);
    if (written)
        *written = 0;
    if (!device || !buffer || !written || overlapped)
        return 0;
    if (device->box.faults().boxUnplugged)
        return 0;  // the driver refuses writes to a device that has gone
    *written = FtDword(
        device->box.receive(QByteArray(static_cast<const char*>(buffer), int(size)), Tick()));
    return 1;
}

STANDIN_EXPORT FtStatus FT_GetQueueStatus(FtHandle handle, FtDword* rxBytes)
{
    std::lock_guard lock(g_mutex);
    Device* device = Find(handle);
    if (!device || !rxBytes)
        return kFtInvalidHandle;
    if (device->box.faults().boxUnplugged)
        return kFtIoError;
    // Peek: bytes that have arrived by now stay queued for the read that follows.
    device->pending.append(device->box.takeArrived(Tick(), 1 << 16));
    *rxBytes = FtDword(device->pending.size());
    return kFtOk;
}

// Whatever arrives until the total read limit has passed, or less time when the block fills up.
// The wait is a sleep until the next byte is due, never a busy loop.
STANDIN_EXPORT FtBool FT_W32_ReadFile(FtHandle handle, void* buffer, FtDword size,
                                      FtDword* returned, void* overlapped)
{
    std::unique_lock lock(g_mutex);
    Device* device = Find(handle);
    if (returned)
        *returned = 0;
    if (!device || !buffer || !returned || overlapped)
        return 0;
    const FtTimeouts t = device->timeouts;
    const quint32 deadline =
        Tick() + t.ReadTotalTimeoutConstant + t.ReadTotalTimeoutMultiplier * size;
    char* out = static_cast<char*>(buffer);
    FtDword got = 0;
    for (;;) {
        const quint32 now = Tick();
        device->pending.append(device->box.takeArrived(now, 1 << 16));
        const QByteArray arrived = device->pending.left(int(size - got));
        device->pending.remove(0, arrived.size());
        std::memcpy(out + got, arrived.constData(), size_t(arrived.size()));
        got += FtDword(arrived.size());
        const qint32 left = qint32(deadline - now);
        if (got >= size || left <= 0)
            break;
        qint32 wait = left;
        quint32 next = 0;
        if (device->box.nextArrival(next))
            wait = qBound(1, qint32(next - now), left);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
        lock.lock();
        if (Find(handle) != device)
            break;  // closed meanwhile
    }
    *returned = got;
    return 1;
}

STANDIN_EXPORT const char* VekStandInReport()
{
    std::lock_guard lock(g_mutex);
    return g_report.constData();
}

STANDIN_EXPORT void VekStandInReset()
{
    std::lock_guard lock(g_mutex);
    g_report.clear();
}
