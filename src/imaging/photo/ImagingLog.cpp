#include "imaging/photo/ImagingLog.h"

#include <QtGlobal>

namespace albumen {

namespace {
TImagingLogHook& logHook()
{
    static TImagingLogHook hook;
    return hook;
}
} // namespace

void SetImagingLogHook(TImagingLogHook hook)
{
    logHook() = std::move(hook);
}

void ImagingLog(const QString& line)
{
    try {
        if (logHook())
            logHook()(line);
        else
            qWarning("%s", qUtf8Printable(line));
    } catch (...) {
        // A diagnostic line must never break the picture it describes.
    }
}

} // namespace albumen
