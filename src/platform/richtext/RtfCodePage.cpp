#include "platform/richtext/RtfCodePage.h"

#include <QHash>
#include <QMutex>

#include <array>
#include <cerrno>
#include <iconv.h>
#include <map>
#include <memory>

namespace albumen {

namespace {

QByteArray iconvName(int codePage)
{
    switch (codePage) {
    case 437:
        return "CP437";
    case 850:
        return "CP850";
    case 10000:
        return "MACINTOSH";
    case 1361:
        return "JOHAB";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    case 65001:
        return "UTF-8";
    default:
        return "CP" + QByteArray::number(codePage);
    }
}

// Converts with iconv into UTF-16LE; a byte the page cannot read becomes U+FFFD and the
// conversion goes on after it.
bool convertWithIconv(int codePage, const QByteArray& bytes, QString& out)
{
    iconv_t cd = iconv_open("UTF-16LE", iconvName(codePage).constData());
    if (cd == reinterpret_cast<iconv_t>(-1))
        return false;
    QByteArray buffer(bytes.size() * 4 + 8, Qt::Uninitialized);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    QString result;
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = size_t(buffer.size());
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const qsizetype produced = buffer.size() - qsizetype(outLeft);
        result.append(QString::fromUtf16(
            reinterpret_cast<const char16_t*>(buffer.constData()), produced / 2));
        if (rc == size_t(-1)) {
            if (errno == E2BIG)
                continue;
            // EILSEQ or a lead byte without its trail byte at the end
            result.append(QChar::ReplacementCharacter);
            ++in;
            --inLeft;
        }
    }
    // Pages with combining marks (1255, 1258) hold a letter back until they know whether
    // a mark follows: flush it.
    char* outPtr = buffer.data();
    size_t outLeft = size_t(buffer.size());
    iconv(cd, nullptr, nullptr, &outPtr, &outLeft);
    result.append(QString::fromUtf16(reinterpret_cast<const char16_t*>(buffer.constData()),
        (buffer.size() - qsizetype(outLeft)) / 2));
    iconv_close(cd);
    out = result;
    return true;
}

struct SingleByteTable {
    std::array<char16_t, 256> toUnicode{};
    QHash<char16_t, uchar> fromUnicode;
};

// Builds the table of a page; nullptr when iconv does not know the page.
std::unique_ptr<SingleByteTable> buildTable(int codePage)
{
    auto table = std::make_unique<SingleByteTable>();
    for (int b = 0; b < 256; ++b) {
        QString one;
        if (!convertWithIconv(codePage, QByteArray(1, char(b)), one))
            return nullptr;
        table->toUnicode[size_t(b)] = one.size() == 1 ? one.at(0).unicode() : char16_t(0xFFFD);
    }
    for (int b = 255; b >= 0; --b) {
        const char16_t u = table->toUnicode[size_t(b)];
        if (u != 0xFFFD)
            table->fromUnicode.insert(u, uchar(b));
    }
    return table;
}

// The table of a page; unknown pages read as Windows-1252. Tables live for the process.
const SingleByteTable* tableFor(int codePage)
{
    static QMutex mutex;
    static std::map<int, std::unique_ptr<SingleByteTable>> built; // owns every table
    static QHash<int, const SingleByteTable*> tables; // a page's table, or 1252's
    QMutexLocker lock(&mutex);
    if (auto it = tables.constFind(codePage); it != tables.constEnd())
        return it.value();
    const auto remember = [&](int page, std::unique_ptr<SingleByteTable> table) {
        const SingleByteTable* raw = table.get();
        built[page] = std::move(table);
        tables.insert(page, raw);
        return raw;
    };
    if (auto table = buildTable(codePage))
        return remember(codePage, std::move(table));
    auto fallback = tables.constFind(1252);
    const SingleByteTable* western
        = fallback != tables.constEnd() ? fallback.value() : remember(1252, buildTable(1252));
    tables.insert(codePage, western);
    return western;
}

} // namespace

int RtfCodePage::forCharset(int charset)
{
    switch (charset) {
    case 0:
        return 1252; // ANSI_CHARSET is Western whatever the document says
    case 2:
        return RtfCodePage::Symbol;
    case 77:
        return 10000; // MAC_CHARSET
    case 128:
        return 932;
    case 129:
        return 949;
    case 130:
        return 1361;
    case 134:
        return 936;
    case 136:
        return 950;
    case 161:
        return 1253;
    case 162:
        return 1254;
    case 163:
        return 1258;
    case 177:
        return 1255;
    case 178:
        return 1256;
    case 186:
        return 1257;
    case 204:
        return 1251;
    case 222:
        return 874;
    case 238:
        return 1250;
    case 254:
        return 437;
    case 255:
        return 850;
    default:
        return 0;
    }
}

bool RtfCodePage::isDoubleByte(int codePage)
{
    return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950
        || codePage == 1361;
}

QString RtfCodePage::decode(int codePage, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return {};
    if (codePage == Symbol) {
        // The bytes of a symbol font are glyph numbers. The rich edit control writes its
        // bullets as \'b7 in "Symbol": that one is a bullet; the rest stay as they read
        // in Windows-1252.
        QString text = decode(1252, bytes);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (uchar(bytes.at(i)) == 0xB7)
                text[i] = QChar(0x2022);
        return text;
    }
    if (isDoubleByte(codePage) || codePage == 65001) {
        QString out;
        if (convertWithIconv(codePage, bytes, out))
            return out;
        codePage = 1252;
    }
    const SingleByteTable* table = tableFor(codePage);
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* dst = out.data();
    for (const char c : bytes)
        *dst++ = QChar(table ? table->toUnicode[uchar(c)] : char16_t(uchar(c)));
    return out;
}

QByteArray RtfCodePage::encode(int codePage, QChar character)
{
    if (codePage == Symbol)
        codePage = 1252;
    if (character.unicode() < 0x80)
        return QByteArray(1, char(character.unicode()));
    if (isDoubleByte(codePage) || codePage == 65001) {
        iconv_t cd = iconv_open(iconvName(codePage).constData(), "UTF-16LE");
        if (cd == reinterpret_cast<iconv_t>(-1))
            return {};
        char16_t unit = character.unicode();
        char* in = reinterpret_cast<char*>(&unit);
        size_t inLeft = 2;
        char buffer[8];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        iconv_close(cd);
        if (rc == size_t(-1))
            return {};
        return QByteArray(buffer, int(sizeof buffer - outLeft));
    }
    const SingleByteTable* table = tableFor(codePage);
    if (!table)
        return character.unicode() < 0x100 ? QByteArray(1, char(character.unicode()))
                                           : QByteArray();
    const auto it = table->fromUnicode.constFind(character.unicode());
    return it == table->fromUnicode.constEnd() ? QByteArray() : QByteArray(1, char(it.value()));
}

} // namespace albumen
