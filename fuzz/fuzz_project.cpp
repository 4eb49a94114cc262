#include "foundation/files/ZipTools.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include "BookSupport.h"

#include <QDir>

using namespace albumen;

namespace {

// The enciphered comment of a version 3 project archive, taken once from a book we save.
QByteArray projectComment()
{
    static const QByteArray comment = [] {
        fuzz::Book book;
        const QString file = fuzz::freshFolder("comment") + QStringLiteral("/base.zbr");
        if (!book.startNew() || !book.edit->Save(file, QStringLiteral("ver2a"), QString()))
            std::abort();
        return albumen::zip::readArchiveComment(file).value_or(QByteArray());
    }();
    return comment;
}

} // namespace

// A project archive as a user opens it, then its first double pages painted. An input that
// starts as a ZIP archive is the archive itself; any other input is the project
// description, packed with the hand-made project's files into an archive of this version.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const QByteArray comment = projectComment();
    fuzz::Book book;
    const QString archive = fuzz::freshFolder("archive") + QStringLiteral("/book.zbr");
    if (input.startsWith("PK")) {
        fuzz::writeFile(archive, input);
    } else {
        try {
            albumen::zip::ZipArchiveWriter writer(archive);
            writer.setPassword(ArchivePassword());
            writer.addData(
                input, QStringLiteral("project.dat"), albumen::zip::EntryCompression::Deflate);
            const QDir parts(fuzz::sourceFile("tests/document/fixtures/project"));
            for (const QString& name : parts.entryList(QDir::Files))
                if (name != QLatin1String("project.dat"))
                    writer.addFile(
                        parts.filePath(name), name, albumen::zip::EntryCompression::Deflate);
            writer.close();
        } catch (const std::exception&) {
            return 0;
        }
        albumen::zip::replaceArchiveComment(archive, comment);
    }
    if (book.edit->Load(archive))
        book.paintPages();
    book.edit->Close();
    return 0;
}
