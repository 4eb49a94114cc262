#pragma once

#include <QString>

#include <functional>

namespace albumen {

// Where the imaging code's diagnostic lines go. The debug log installs itself here once it
// exists; until then (and when the hook is cleared) lines go to qWarning. Main thread only.
using TImagingLogHook = std::function<void(const QString& line)>;
void SetImagingLogHook(TImagingLogHook hook);
void ImagingLog(const QString& line);

} // namespace albumen
