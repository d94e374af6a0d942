/*
 * Names the application for Qt and puts a filter in front of Qt's message handler. The filter
 * swallows one known warning and hands the rest to the handler it displaced, which it keeps in a
 * file-level pointer.
 */
#include "core/program.h"

#include <QCoreApplication>

#include <cstdio>

namespace vek {

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("VekLink"));
}

namespace {

QtMessageHandler previousHandler = nullptr;

void DropRuntimeFolderNotice(QtMsgType type, const QMessageLogContext& context,
                             const QString& message)
{
    if (type == QtWarningMsg
        && message.startsWith(QLatin1String("QStandardPaths: XDG_RUNTIME_DIR not set")))
        return;
    if (previousHandler) {
        previousHandler(type, context, message);
        return;
    }
    // With nothing to pass on to, the message still reaches stderr.
    const QString line = qFormatLogMessage(type, context, message);
    std::fprintf(stderr, "%s\n", qPrintable(line));
    std::fflush(stderr);
}

}  // namespace

void QuietRuntimeFolderNotice()
{
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    previousHandler = qInstallMessageHandler(DropRuntimeFolderNotice);
}

}  // namespace vek
