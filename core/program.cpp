#include "core/program.h"

#include <QCoreApplication>

namespace vek {

void SetProgramIdentity()
{
    QCoreApplication::setApplicationName(QStringLiteral("VekLink"));
}

}  // namespace vek
