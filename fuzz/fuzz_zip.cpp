/*
 * Puts the input through the project archive readers by way of a file: version, comment, then
 * every entry.
 */
#include "foundation/files/ZipTools.h"
#include "platform/zip/ZipArchiveReader.h"
#include "platform/zip/ZipComment.h"

#include "FuzzSupport.h"

#include <QTemporaryDir>

using namespace albumen;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString path = fuzz::inputFile(data, size, "input.zip");
    (void)GetProjectFileVersion(path);
    (void)albumen::zip::readArchiveComment(path);
    try {
        albumen::zip::ZipArchiveReader reader(path);
        reader.setPassword(ArchivePassword());
        reader.testAll();
        // Reached only if testAll did not throw; the folder is deleted when out leaves the scope,
        // also after a ZipError.
        QTemporaryDir out;
        reader.extractAll(out.path());
    } catch (const albumen::zip::ZipError&) {
    }
    return 0;
}
