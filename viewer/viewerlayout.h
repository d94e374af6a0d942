#pragma once
// What the viewer keeps of how the technician left it: the height of the Summary pane under the
// chart, in the work folder's "viewer.layout" (one line, the height in pixels).
#include "core/paths.h"

#include <QString>
#include <optional>

namespace vek {

QString ViewerLayoutPath(const Folders& folders);
// None when nothing was kept, or the file holds no height within 1..10000.
std::optional<int> RememberedSummaryHeight(const QString& path);
bool RememberSummaryHeight(const QString& path, int height, QString* error = nullptr);

}  // namespace vek
