#include "cli/cmd_datalogsupport.h"

namespace vek {

bool ReadDataLogForCli(const QString& path, CliContext& ctx, LoadedDataLog* out)
{
    QString error;
    if (!ReadDataMemoryFile(path, &out->bytes, &error)) {
        ctx.Err(error);
        return false;
    }
    out->content = LoadDataMemory(out->bytes, path);
    return true;
}

}  // namespace vek
