#include "platform/richtext/RtfReader.h"

#include "FuzzSupport.h"

#include <QTextCursor>
#include <QTextDocument>

using namespace albumen;

// RTF from other programs, read whole and pasted into a document that has text.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzz::ensureGuiApplication();
    const QByteArray bytes = fuzz::bytesOf(data, size);
    QTextDocument document;
    RtfReader::read(bytes, document);
    QTextDocument pasted;
    pasted.setPlainText(QStringLiteral("before\nafter"));
    QTextCursor cursor(&pasted);
    cursor.setPosition(3);
    RtfReader::insert(bytes, cursor);
    return 0;
}
