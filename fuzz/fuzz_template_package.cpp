#include "foundation/crypto/PC1.h"
#include "foundation/files/ZTVirtualPath.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"
#include "shell/library/TemplatePackage.h"

#include "FuzzSupport.h"

#include <QDirIterator>

#include <cstdio>

using namespace albumen;

namespace {

[[noreturn]] void fail(const QString& what)
{
    std::fprintf(stderr, "template package: %s\n", qPrintable(what));
    std::abort();
}

} // namespace

// A template package from the download page installed for product 00. An input that starts
// as a ZIP archive is the package itself; any other input is made into one: its first part
// is the comment ("name;product;target"), each further part "entry name\ncontent", all
// encrypted as the edition's packages are. Whatever the package holds, nothing may be
// written outside the library folder, no link may be made, and a refused package leaves
// no trace.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString root = fuzz::freshFolder("package");
    const QString library = root + QStringLiteral("/home/userlib/00/0");
    RegisterVirtualPath(QStringLiteral("_libroot"), root + QStringLiteral("/home/userlib"),
        VirtualPathCreateFolder);
    RegisterVirtualPath(QStringLiteral("_lib"), library, VirtualPathCreateFolder);
    fuzz::writeFile(library + QStringLiteral("/kept.data"), "[common]\r\nversion=2\r\n");
    const QString package = root + QStringLiteral("/package.zip");
    const QString password = TemplatePackagePassword(QStringLiteral("00"));
    if (input.startsWith("PK")) {
        fuzz::writeFile(package, input);
    } else {
        const QList<QByteArray> fields = fuzz::parts(input, 9);
        try {
            albumen::zip::ZipArchiveWriter writer(package);
            writer.setPassword(password);
            for (qsizetype i = 1; i < fields.size(); ++i) {
                const qsizetype end = fields[i].indexOf('\n');
                if (end <= 0)
                    continue;
                writer.addData(fields[i].mid(end + 1), QString::fromUtf8(fields[i].left(end)),
                    albumen::zip::EntryCompression::Deflate);
            }
            writer.close();
        } catch (const std::exception&) {
            return 0;
        }
        albumen::zip::replaceArchiveComment(package, PC1Encrypt(fields[0], password.toLatin1()));
    }

    const TPackageInstallResult result = InstallTemplatePackage(package, QStringLiteral("00"));

    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
        QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        if (it.fileInfo().isSymLink())
            fail(QStringLiteral("a link was made: ") + path);
        const bool inLibrary = path.startsWith(library + u'/');
        const bool onTheWay = (library + u'/').startsWith(path + u'/');
        if (!inLibrary && !onTheWay && path != package)
            fail(QStringLiteral("written outside the library: ") + path);
        if (!result.Ok() && inLibrary && it.fileName() != QLatin1String("kept.data"))
            fail(QStringLiteral("a refused package left ") + path);
    }
    if (!QFileInfo(library + QStringLiteral("/kept.data")).isFile())
        fail(QStringLiteral("a file of the library was lost"));
    return 0;
}
