#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "ordering/ZTOClassBase.h"
#include "platform/zip/ZipArchiveWriter.h"
#include "platform/zip/ZipComment.h"

#include "FuzzSupport.h"

using namespace albumen;

// The header of an order file. An input that starts as a ZIP archive is the order file;
// otherwise its first byte says how the rest becomes the archive comment: 0 enciphered as
// the oldest (ANSI) orders, 1 as the Unicode ones since, 2 the comment bytes as they are.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input = fuzz::bytesOf(data, size);
    const QString file = fuzz::freshFolder("order") + QStringLiteral("/order.zto");
    if (input.startsWith("PK")) {
        fuzz::writeFile(file, input);
    } else {
        if (input.isEmpty())
            return 0;
        const QByteArray text = input.mid(1);
        QByteArray comment;
        switch (quint8(input[0]) % 3) {
        case 0:
            comment = PC1Encrypt(text, ArchiveCommentKey);
            break;
        case 1:
            comment = PC1EncryptW(QString::fromUtf8(text), ArchiveCommentKey);
            break;
        default:
            comment = text;
            break;
        }
        try {
            albumen::zip::ZipArchiveWriter writer(file);
            writer.addData(
                "order", QStringLiteral("order.xml"), albumen::zip::EntryCompression::Store);
            writer.close();
        } catch (const std::exception&) {
            return 0;
        }
        albumen::zip::replaceArchiveComment(file, comment);
    }
    (void)IsOrderFile(file);
    (void)OrderFileVersion(file);
    try {
        TZTOClassBase order(file);
        const QString text = order.GetText();
        (void)order.ReadValue(QStringLiteral("order"), QStringLiteral("version"));
        (void)order.ReadValue(QStringLiteral("order"), QStringLiteral("price"));
        order.SetText(text);
        order.Save();
    } catch (const EZTOError&) {
    }
    return 0;
}
