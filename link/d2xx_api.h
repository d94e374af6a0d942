#pragma once
// Our own declarations of the nine D2XX entry points the link uses, with the library's binary
// interface (DWORD 32-bit unsigned, BOOL 32-bit int, handles as pointers). Shared by the backend
// and the test stand-in library, so both sides agree on every size and offset.
#include <cstddef>
#include <cstdint>

#if defined(_WIN32) && !defined(_WIN64)
#define VEK_FTAPI __stdcall
#else
#define VEK_FTAPI
#endif

namespace vek::d2xx {

using FtDword = std::uint32_t;
using FtBool = std::int32_t;
using FtStatus = std::uint32_t;
using FtHandle = void*;

constexpr FtStatus kFtOk = 0;
constexpr FtStatus kFtInvalidHandle = 1;
constexpr FtStatus kFtDeviceNotFound = 2;
constexpr FtStatus kFtIoError = 4;

constexpr FtDword kListByIndex = 0x40000000;
constexpr FtDword kOpenByDescription = 0x00000002;
constexpr FtDword kGenericRead = 0x80000000;
constexpr FtDword kGenericWrite = 0x40000000;
constexpr FtDword kOpenExisting = 3;
constexpr FtDword kFileAttributeNormal = 0x80;
constexpr int kDescriptionBufferSize = 64;

// The Win32 DCB as the library lays it out: 28 bytes, the flag bits as one 32-bit word
// (fBinary bit 0, fParity 1, fOutxCtsFlow 2, fOutxDsrFlow 3, fDtrControl 4-5, fDsrSensitivity 6,
// fTXContinueOnXoff 7, fOutX 8, fInX 9, fErrorChar 10, fNull 11, fRtsControl 12-13,
// fAbortOnError 14).
struct FtDcb {
    FtDword DCBlength;
    FtDword BaudRate;
    FtDword flags;
    std::uint16_t wReserved;
    std::uint16_t XonLim;
    std::uint16_t XoffLim;
    std::uint8_t ByteSize;
    std::uint8_t Parity;
    std::uint8_t StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    std::uint16_t wReserved1;
};
static_assert(sizeof(FtDcb) == 28, "DCB must be 28 bytes");
static_assert(offsetof(FtDcb, XonLim) == 14 && offsetof(FtDcb, ByteSize) == 18
                  && offsetof(FtDcb, XonChar) == 21 && offsetof(FtDcb, wReserved1) == 26,
              "DCB layout");

struct FtTimeouts {
    FtDword ReadIntervalTimeout;
    FtDword ReadTotalTimeoutMultiplier;
    FtDword ReadTotalTimeoutConstant;
    FtDword WriteTotalTimeoutMultiplier;
    FtDword WriteTotalTimeoutConstant;
};
static_assert(sizeof(FtTimeouts) == 20, "timeouts must be five 32-bit words");

using FT_ListDevices_t = FtStatus(VEK_FTAPI*)(void* arg1, void* arg2, FtDword flags);
using FT_W32_CreateFile_t = FtHandle(VEK_FTAPI*)(const char* name, FtDword access,
                                                 FtDword shareMode, void* securityAttributes,
                                                 FtDword create, FtDword attrsAndFlags,
                                                 void* templateFile);
using FT_W32_CloseHandle_t = FtBool(VEK_FTAPI*)(FtHandle handle);
using FT_W32_WriteFile_t = FtBool(VEK_FTAPI*)(FtHandle handle, void* buffer, FtDword size,
                                              FtDword* written, void* overlapped);
using FT_W32_ReadFile_t = FtBool(VEK_FTAPI*)(FtHandle handle, void* buffer, FtDword size,
                                             FtDword* returned, void* overlapped);
using FT_W32_SetupComm_t = FtBool(VEK_FTAPI*)(FtHandle handle, FtDword readSize, FtDword writeSize);
using FT_W32_GetCommState_t = FtBool(VEK_FTAPI*)(FtHandle handle, FtDcb* dcb);
using FT_W32_SetCommState_t = FtBool(VEK_FTAPI*)(FtHandle handle, FtDcb* dcb);
using FT_W32_SetCommTimeouts_t = FtBool(VEK_FTAPI*)(FtHandle handle, FtTimeouts* timeouts);
// Optional: how many bytes wait in the receive queue. Lets a read wait exactly as long as the
// channel asks; without it every read is a whole read call.
using FT_GetQueueStatus_t = FtStatus(VEK_FTAPI*)(FtHandle handle, FtDword* rxBytes);

// The line settings and time limits the box is run with.
inline void FillBoxDcb(FtDcb& dcb, FtDword baud)
{
    dcb.DCBlength = 28;
    dcb.BaudRate = baud;
    dcb.flags = 0x3011;  // binary, DTR enabled, RTS toggle, no flow control
    dcb.wReserved = 0;
    dcb.XonLim = 600;
    dcb.XoffLim = 150;
    dcb.ByteSize = 8;
    dcb.Parity = 0;
    dcb.StopBits = 1;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    dcb.ErrorChar = 0;
    dcb.EofChar = 0;
    dcb.EvtChar = 0;
    dcb.wReserved1 = 65;
}

inline FtTimeouts BoxTimeouts()
{
    return FtTimeouts{0, 0, 200, 1, 10};
}

}  // namespace vek::d2xx
