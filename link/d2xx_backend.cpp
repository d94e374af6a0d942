/*
 * Finds the interface box by its description, opens and configures it and moves bytes, all through
 * function pointers taken from the D2XX library at run time. loadLibrary has to come first, as it
 * fills those pointers; open then stores handle_, without which write and readWithin return 0. A
 * read either polls the receive queue in short steps or blocks in one driver call, depending on
 * the time left. A refused write or a telling queue status sets gone_, which stops further reads
 * until open gets a new handle.
 */
#include "link/d2xx_backend.h"

#include "link/channel.h"

#include <QDeadlineTimer>
#include <QThread>
#include <QVarLengthArray>
#include <cstring>

namespace vek {

using namespace d2xx;

namespace {

// Gives null when the library has no such symbol. Fn must match the entry point's real signature
// and calling convention, since the cast checks neither.
template <typename Fn>
Fn Resolve(QLibrary& library, const char* name)
{
    return reinterpret_cast<Fn>(library.resolve(name));
}

// The Win32-style open call can report failure as a handle of -1, so a test for null alone would
// take that for an open device.
bool ValidHandle(FtHandle handle)
{
    return handle != nullptr && handle != reinterpret_cast<FtHandle>(intptr_t(-1));
}

}  // namespace

D2xxBackend::D2xxBackend(const QString& libraryName) : library_(libraryName)
{
}

D2xxBackend::~D2xxBackend()
{
    // The handle goes first, while closeHandle_ still points into a loaded library.
    close();
    unloadLibrary();
}

QString D2xxBackend::defaultLibraryName()
{
#ifdef Q_OS_WIN
    // A bare name without prefix or suffix: QLibrary adds what the platform uses when it searches.
    return QStringLiteral("FTD2XX");
#else
    return QStringLiteral("ftd2xx");
#endif
}

QString D2xxBackend::libraryFileName() const
{
    const QString base = library_.fileName().section(QLatin1Char('/'), -1);
#if defined(Q_OS_WIN)
    return base.compare(QLatin1String("FTD2XX"), Qt::CaseInsensitive) == 0
               ? QStringLiteral("FTD2XX.DLL")
               : base + QStringLiteral(".dll");
#elif defined(Q_OS_MACOS)
    return base.startsWith(QLatin1String("lib"))
               ? base
               : QStringLiteral("lib") + base + QStringLiteral(".dylib");
#else
    // "ftd2xx" becomes "libftd2xx.so", while a name that already starts with "lib" is taken as
    // complete. The directory part was cut off above, so a full path gives the same short name.
    return base.startsWith(QLatin1String("lib"))
               ? base
               : QStringLiteral("lib") + base + QStringLiteral(".so");
#endif
}

QStringList D2xxBackend::deviceDescriptions()
{
    QStringList found;
    if (!listDevices_)
        return found;
    char buffer[kDescriptionBufferSize + 1];
    // Indices 0 to 10 are asked one by one. A failing index is skipped rather than ending the
    // search, so a later device is still listed.
    for (int index = 0; index <= 10; ++index) {
        std::memset(buffer, 0, sizeof buffer);
        if (listDevices_(reinterpret_cast<void*>(quintptr(index)), buffer,
                         kListByIndex | kOpenByDescription)
            != kFtOk)
            continue;
        buffer[kDescriptionBufferSize] = 0;
        found << QString::fromLatin1(buffer);
    }
    return found;
}

bool D2xxBackend::fail(const QString& text)
{
    // systemError_ is left alone here; callers that have a technical text set it themselves.
    failure_ = text;
    return false;
}

bool D2xxBackend::missingCall(const char* call)
{
    return fail(QStringLiteral("The D2XX library %1 has no %2: it cannot serve the interface box.")
                    .arg(libraryFileName(), QLatin1String(call)));
}

bool D2xxBackend::loadLibrary()
{
    failure_.clear();
    systemError_.clear();
    if (!library_.load()) {
        // failure_ stays empty in this case, because LinkStartUp builds its own message from
        // libraryFileName() and takes this text as the detail.
        systemError_ = library_.errorString();
        return false;
    }
    // A missing entry point stays null and makes the operation that needs it fail.
    listDevices_ = Resolve<FT_ListDevices_t>(library_, "FT_ListDevices");
    createFile_ = Resolve<FT_W32_CreateFile_t>(library_, "FT_W32_CreateFile");
    closeHandle_ = Resolve<FT_W32_CloseHandle_t>(library_, "FT_W32_CloseHandle");
    writeFile_ = Resolve<FT_W32_WriteFile_t>(library_, "FT_W32_WriteFile");
    readFile_ = Resolve<FT_W32_ReadFile_t>(library_, "FT_W32_ReadFile");
    setupComm_ = Resolve<FT_W32_SetupComm_t>(library_, "FT_W32_SetupComm");
    getCommState_ = Resolve<FT_W32_GetCommState_t>(library_, "FT_W32_GetCommState");
    setCommState_ = Resolve<FT_W32_SetCommState_t>(library_, "FT_W32_SetCommState");
    setCommTimeouts_ = Resolve<FT_W32_SetCommTimeouts_t>(library_, "FT_W32_SetCommTimeouts");
    queueStatus_ = Resolve<FT_GetQueueStatus_t>(library_, "FT_GetQueueStatus");
    return true;
}

void D2xxBackend::unloadLibrary()
{
    if (!library_.isLoaded())
        return;
    // Must precede the lines below: close() needs closeHandle_, and after the unload the old
    // pointers would lead into unmapped code.
    close();
    listDevices_ = nullptr;
    createFile_ = nullptr;
    closeHandle_ = nullptr;
    writeFile_ = nullptr;
    readFile_ = nullptr;
    setupComm_ = nullptr;
    getCommState_ = nullptr;
    setCommState_ = nullptr;
    setCommTimeouts_ = nullptr;
    queueStatus_ = nullptr;
    library_.unload();
}

bool D2xxBackend::open(int readBufferSize, int writeBufferSize, int baud,
                       const QString& description)
{
    close();  // a second open must not lose the first handle
    failure_.clear();
    systemError_.clear();
    if (!listDevices_)
        return missingCall("FT_ListDevices");
    const QByteArray wanted = description.toLatin1();
    char buffer[kDescriptionBufferSize + 1];
    bool found = false;
    // The loop stops at the first match before buffer is cleared again, so buffer still holds the
    // matching description when it is passed to createFile_ below.
    for (int index = 0; index <= 10 && !found; ++index) {
        std::memset(buffer, 0, sizeof buffer);
        const FtStatus status = listDevices_(reinterpret_cast<void*>(quintptr(index)), buffer,
                                             kListByIndex | kOpenByDescription);
        buffer[kDescriptionBufferSize] = 0;  // a driver that fills all 64 bytes gets no overrun
        found = status == kFtOk && wanted == QByteArray(buffer);
    }
    if (!found)
        return false;  // the plain "Interface Box not found!"
    if (!createFile_)
        return missingCall("FT_W32_CreateFile");

    // kOpenByDescription among the attributes tells the library to read the name argument as a
    // description.
    FtHandle handle = createFile_(buffer, kGenericRead | kGenericWrite, 0, nullptr, kOpenExisting,
                                  kFileAttributeNormal | kOpenByDescription, nullptr);
    if (!ValidHandle(handle))
        return fail(
            QStringLiteral("The interface box was found but could not be opened: another "
                           "program may be using it."));
    // Stored before the configuration starts, so that close() can release the handle if one of the
    // steps below fails. Those steps return without closing it themselves.
    handle_ = handle;
    gone_ = false;

    const auto configFailed = [this](const char* call) {
        return fail(QStringLiteral("The interface box could not be configured (%1 failed).")
                        .arg(QLatin1String(call)));
    };
    // These values end a read call after 200 ms at most and give a write 10 ms plus 1 ms per byte,
    // so 50 bytes get 60 ms. readWithin relies on the read limit when it chooses to block.
    FtTimeouts timeouts = BoxTimeouts();
    if (!setCommTimeouts_)
        return missingCall("FT_W32_SetCommTimeouts");
    if (!setCommTimeouts_(handle_, &timeouts))
        return configFailed("FT_W32_SetCommTimeouts");
    if (!setupComm_)
        return missingCall("FT_W32_SetupComm");
    if (!setupComm_(handle_, FtDword(readBufferSize), FtDword(writeBufferSize)))
        return configFailed("FT_W32_SetupComm");
    FtDcb dcb;
    std::memset(&dcb, 0, sizeof dcb);
    if (!getCommState_)
        return missingCall("FT_W32_GetCommState");
    if (!getCommState_(handle_, &dcb))
        return configFailed("FT_W32_GetCommState");
    // FillBoxDcb sets each field of the structure, so none of the settings just read carry over;
    // the read still has to succeed for open to go on.
    FillBoxDcb(dcb, FtDword(baud));
    if (!setCommState_)
        return missingCall("FT_W32_SetCommState");
    if (!setCommState_(handle_, &dcb))
        return configFailed("FT_W32_SetCommState");
    return true;
}

void D2xxBackend::close()
{
    if (!handle_)
        return;
    // The handle is forgotten even when the library lacks the close call, so isOpen() turns false
    // either way. gone_ keeps its value until the next open.
    if (closeHandle_)
        closeHandle_(handle_);
    handle_ = nullptr;
}

int D2xxBackend::write(const QByteArray& bytes)
{
    if (!handle_ || !writeFile_)
        return 0;
    QByteArray copy = bytes;  // the library takes a non-const buffer
    FtDword written = 0;
    if (!writeFile_(handle_, copy.data(), FtDword(copy.size()), &written, nullptr)) {
        // Only the first failure is recorded, so later ones do not cover up the original cause.
        if (!gone_)
            systemError_ = QStringLiteral("FT_W32_WriteFile failed");
        gone_ = true;  // a write the driver refuses: the device is not there any more
        return 0;
    }
    // The count may be less than the frame's length after a partial write; the bound keeps a
    // driver's count from exceeding what was handed over.
    return int(qMin<FtDword>(written, FtDword(copy.size())));
}

int D2xxBackend::queued()
{
    // Callers must have checked handle_ and queueStatus_, which are used here without a test.
    FtDword count = 0;
    const FtStatus status = queueStatus_(handle_, &count);
    if (status == kFtOk)
        return int(qMin<FtDword>(count, FtDword(kReadBlockSize)));
    // Other error codes also give -1 but leave gone_ alone, so a later read may try again.
    if (status == kFtInvalidHandle || status == kFtDeviceNotFound || status == kFtIoError) {
        if (!gone_)
            systemError_ = QStringLiteral("FT_GetQueueStatus failed with status %1").arg(status);
        gone_ = true;
    }
    return -1;
}

int D2xxBackend::readCall(QByteArray& out, int count)
{
    // The bytes go through a separate block so that out grows by exactly the number received; a
    // failed call leaves it untouched. Up to kReadBlockSize bytes fit without a heap allocation.
    QVarLengthArray<char, kReadBlockSize> block(count);
    FtDword got = 0;
    if (!readFile_(handle_, block.data(), FtDword(count), &got, nullptr))
        return 0;
    const int n = int(qMin<FtDword>(got, FtDword(count)));
    out.append(block.constData(), n);
    return n;
}

int D2xxBackend::readWithin(QByteArray& out, int maxBytes, int waitMs)
{
    if (!handle_ || !readFile_ || maxBytes <= 0 || gone_)
        return 0;
    // Without the queue status there is no way to tell whether bytes wait, so waitMs is ignored
    // and the call may take its full 200 ms even for a wait of 0.
    if (!queueStatus_)
        return readCall(out, maxBytes);
    // Short steps on a timer; the queue status call costs no USB traffic.
    constexpr int kStepMs = 2;
    QDeadlineTimer deadline(qMax(waitMs, 0));
    for (;;) {
        const int count = queued();
        if (count < 0)
            return 0;
        // Asking for no more than is queued lets the call return at once instead of waiting for a
        // full block.
        if (count > 0)
            return readCall(out, qMin(count, maxBytes));
        const qint64 left = deadline.remainingTime();
        if (left <= 0)
            return 0;
        // Blocking is chosen only if the time left covers the driver's 200 ms limit. With 150 ms
        // left, the call could overrun the deadline, so the loop polls instead.
        if (left >= kReadCallMs) {
            // A whole read call of one byte blocks in the driver until a byte comes.
            const int got = readCall(out, 1);
            // Either the call ran its time or it failed at once; the channel sleeps whatever is
            // left of the wait.
            if (got == 0)
                return 0;
            // The one byte is already in out, so a failed or empty queue check still returns it.
            // If 7 more are waiting, they are fetched too and the result is 8, within maxBytes.
            const int more = queued();
            return more > 0 && maxBytes > got ? got + readCall(out, qMin(more, maxBytes - got))
                                              : got;
        }
        // The last step shrinks to the time left, so with 1 ms remaining it asks for 1 ms and not
        // 2.
        QThread::msleep(quint64(qMin<qint64>(left, kStepMs)));
    }
}

}  // namespace vek
