#include "platform/printer/PrinterDefaults.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QRegularExpression>

#include <dlfcn.h>
#include <unistd.h>

namespace albumen::printer {

namespace {

using CupsGetPpd = const char* (*)(const char* name);

CupsGetPpd cupsGetPpdFunction()
{
    static CupsGetPpd function = [] {
        void* library = ::dlopen("libcups.so.2", RTLD_NOW | RTLD_LOCAL);
        return library ? reinterpret_cast<CupsGetPpd>(::dlsym(library, "cupsGetPPD")) : nullptr;
    }();
    return function;
}

} // namespace

int PpdDefaultResolution(const QByteArray& ppd)
{
    static const QRegularExpression line(
        QStringLiteral("^\\*DefaultResolution:\\s*(\\d+)(?:x\\d+)?dpi\\s*$"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(ppd));
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

int PrinterDefaultResolution(const QString& printerName)
{
    const CupsGetPpd getPpd = cupsGetPpdFunction();
    if (!getPpd || printerName.isEmpty())
        return 0;
    // The PPD arrives as a temporary copy that is ours to remove.
    const char* path = getPpd(printerName.toUtf8().constData());
    if (!path)
        return 0;
    const QString fileName = QFile::decodeName(path);
    QFile file(fileName);
    int resolution = 0;
    if (file.open(QIODevice::ReadOnly))
        resolution = PpdDefaultResolution(file.read(4 * 1024 * 1024));
    file.close();
    // A local server hands out a link to its own copy: only the link, or a downloaded
    // copy in the temporary folder, is removed, never the server's file.
    const QFileInfo info(fileName);
    if (info.isSymLink() || info.absolutePath() == QFileInfo(QDir::tempPath()).absoluteFilePath())
        QFile::remove(fileName);
    return resolution;
}

} // namespace albumen::printer
