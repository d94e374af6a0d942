#pragma once
// The interface box through the FTDI D2XX library, loaded at run time by the ordinary library
// search ("FTD2XX.DLL" on Windows, libftd2xx.so elsewhere), used through its Win32-style calls.
#include "link/backend.h"
#include "link/d2xx_api.h"

#include <QLibrary>
#include <QStringList>

namespace vek {

class D2xxBackend : public LinkBackend {
public:
    // libraryName is what the library search is given; tests may point it elsewhere.
    explicit D2xxBackend(const QString& libraryName = defaultLibraryName());
    ~D2xxBackend() override;

    static QString defaultLibraryName();

    QString name() const override { return QStringLiteral("D2XX"); }
    bool loadLibrary() override;
    void unloadLibrary() override;
    bool open(int readBufferSize, int writeBufferSize, int baud,
              const QString& description) override;
    // True while a device handle is stored, even one whose configuration failed.
    bool isOpen() const override { return handle_ != nullptr; }
    void close() override;
    int write(const QByteArray& bytes) override;
    int readWithin(QByteArray& out, int maxBytes, int waitMs) override;
    bool deviceGone() const override { return gone_; }
    QString failureText() const override { return failure_; }
    QString systemErrorText() const override { return systemError_; }
    QString location() const override { return QStringLiteral("D2XX"); }
    // "FTD2XX.DLL" on Windows, "libftd2xx.so" on Linux: what the technician installs.
    QString libraryFileName() const override;
    // The descriptions of the attached FTDI devices (library loaded).
    QStringList deviceDescriptions();

private:
    // Records why open() fails and returns false.
    bool fail(const QString& text);
    // A library that loaded but lacks a call the box needs.
    bool missingCall(const char* call);

    // Bytes in the receive queue; -1 when the call failed (a device that has gone sets gone_).
    int queued();
    // One read call of up to count bytes: returns at once when they are queued, else after the
    // call's 200 ms limit with what came.
    int readCall(QByteArray& out, int count);

    QLibrary library_;
    d2xx::FT_ListDevices_t listDevices_ = nullptr;
    d2xx::FT_W32_CreateFile_t createFile_ = nullptr;
    d2xx::FT_W32_CloseHandle_t closeHandle_ = nullptr;
    d2xx::FT_W32_WriteFile_t writeFile_ = nullptr;
    d2xx::FT_W32_ReadFile_t readFile_ = nullptr;
    d2xx::FT_W32_SetupComm_t setupComm_ = nullptr;
    d2xx::FT_W32_GetCommState_t getCommState_ = nullptr;
    d2xx::FT_W32_SetCommState_t setCommState_ = nullptr;
    d2xx::FT_W32_SetCommTimeouts_t setCommTimeouts_ = nullptr;
    d2xx::FT_GetQueueStatus_t queueStatus_ = nullptr;
    d2xx::FtHandle handle_ = nullptr;
    bool gone_ = false;
    QString failure_;
    QString systemError_;
};

}  // namespace vek
