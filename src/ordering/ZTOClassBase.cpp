/*
 * Reads and rewrites an order's ini description, which is kept enciphered in the comment of a zip
 * file. The constructor deciphers the comment, tells its form by the [order] head, and parses it
 * into m_description, from which the code page is then taken. GetText and SetText work on that
 * parsed copy; the file changes only in Save, which picks the form by m_version. The free
 * functions at the end build a temporary object and turn a standard exception into false or 0.
 */
#include "ordering/ZTOClassBase.h"

#include "foundation/crypto/PC1.h"
#include "foundation/files/ZipTools.h"
#include "foundation/settings/IniRoutines.h"
#include "foundation/text/CodePage.h"

namespace albumen {

namespace {

const QString orderHead = QStringLiteral("[order]");
const QByteArray utf8Bom = QByteArrayLiteral("\xEF\xBB\xBF");

bool beginsWithOrderHead(const QString& text)
{
    return text.startsWith(orderHead, Qt::CaseInsensitive);
}

// Our reader takes a Unicode description through the UTF-8 form with its byte-order mark.
void loadText(ini::IniFile& ini, const QString& text)
{
    ini.parse(utf8Bom + text.toUtf8());
}

} // namespace

TZTOClassBase::TZTOClassBase(const QString& fileName) : m_fileName(fileName)
{
    if (!readHeader())
        throw EZTOError("Cannot read ZTO because of missing header");
}

bool TZTOClassBase::readHeader()
{
    m_version = 0;
    bool loaded = false;
    try {
        QByteArray comment = GetZipComment(m_fileName).toLatin1();
        comment.replace("\r\n", "");
        if (comment.isEmpty())
            return false;
        QString text;
        const QByteArray ansi = PC1Decrypt(comment, ArchiveCommentKey);
        // Comparing only the first seven characters as Latin-1 is enough to recognise the
        // single-byte form; the whole text is converted by FromAnsi afterwards.
        if (beginsWithOrderHead(QString::fromLatin1(ansi.left(orderHead.size())))) {
            text = FromAnsi(ansi);
            m_version = 1;
        } else {
            text = PC1DecryptW(comment, ArchiveCommentKey);
            if (!beginsWithOrderHead(text))
                return false;
        }
        // Must come before the ReadValue calls below, which look in m_description.
        loadText(m_description, text);
        loaded = true;
        if (m_version == 0)
            m_version = IniTextToInteger(
                ReadValue(QStringLiteral("order"), QStringLiteral("version")), 1);
        const int codePage
            = IniTextToInteger(ReadValue(QStringLiteral("order"), QStringLiteral("codepage")), 0);
        m_codePage = codePage > 0 && IsCodePageSupported(codePage) ? codePage : AnsiCodePage();
    } catch (const std::exception&) {
        // A throw after the parse still counts as read; one before it gives false, and the
        // constructor throws.
        return loaded;
    }
    return true;
}

QString TZTOClassBase::GetText() const
{
    try {
        QByteArray bytes = m_description.serialize();
        if (bytes.startsWith(utf8Bom))
            bytes.remove(0, utf8Bom.size());
        QString text = QString::fromUtf8(bytes);
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        QStringList lines = text.split(u'\n');
        // Text ending in a line break splits into one empty last piece; kept, it would come back
        // as an extra blank line.
        if (!lines.isEmpty() && lines.last().isEmpty())
            lines.removeLast();
        QString result;
        for (const QString& line : lines)
            result += line + QStringLiteral("\r\n");
        return result;
    } catch (const std::exception&) {
        return {};
    }
}

void TZTOClassBase::SetText(const QString& text)
{
    try {
        loadText(m_description, text);
    } catch (const std::exception&) {
    }
}

bool TZTOClassBase::Save()
{
    try {
        QByteArray stored;
        if (m_version == 1)
            stored = PC1Encrypt(EncodeCodePage(GetText(), m_codePage), ArchiveCommentKey);
        else
            stored = PC1EncryptW(GetText(), ArchiveCommentKey);
        const QString comment = QString::fromLatin1(stored);
        // The comment is read back and compared, so true means the file really holds the new text.
        return SetZipComment(m_fileName, comment) && GetZipComment(m_fileName) == comment;
    } catch (const std::exception&) {
        return false;
    }
}

QString TZTOClassBase::ReadValue(const QString& section, const QString& key) const
{
    return m_description.text(section, key);
}

bool IsOrderFile(const QString& fileName)
{
    try {
        return !TZTOClassBase(fileName).GetText().isEmpty();
    } catch (const std::exception&) {
        return false;
    }
}

int OrderFileVersion(const QString& fileName)
{
    try {
        return TZTOClassBase(fileName).Version();
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace albumen
