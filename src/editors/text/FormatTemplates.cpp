#include "editors/text/FormatTemplates.h"

#include "foundation/settings/IniRoutines.h"
#include "foundation/settings/LanguageText.h"
#include "foundation/settings/UserIni.h"
#include "foundation/settings/ZTEnvironment.h"

#include <algorithm>

namespace albumen {

namespace {

const QString kSection = QStringLiteral("texteditor");
const QString kCaptionsSection = QStringLiteral("texteditor_captions");

int fieldInteger(const QString& item, int n, int defaultValue)
{
    bool ok = false;
    const int value = GetToken(n, item, u';').trimmed().toInt(&ok);
    return ok ? value : defaultValue;
}

} // namespace

TFormatTemplate ParseFormatTemplate(const QString& item)
{
    TFormatTemplate f;
    f.flag = GetToken(1, item, u';') == QLatin1String("1");
    f.name = GetToken(2, item, u';');
    f.font = GetToken(3, item, u';');
    f.size = fieldInteger(item, 4, 12);
    f.style = fieldInteger(item, 5, 0) & 7;
    const QString color = GetToken(6, item, u';').trimmed();
    f.color = color.isEmpty() ? kTemplateNoColor : HexToColor(color, kTemplateNoColor);
    f.alignment = fieldInteger(item, 7, 0);
    if (f.alignment < 0 || f.alignment > 3)
        f.alignment = 0;
    return f;
}

QString FormatTemplateColorText(TColor color)
{
    return color == kTemplateNoColor || color == kTemplateDefaultColor
        ? QString()
        : ColorToHex(color & 0xFFFFFF, QStringLiteral("#"));
}

QString FormatTemplateText(const TFormatTemplate& f)
{
    return QStringList{f.flag ? QStringLiteral("1") : QStringLiteral("0"), f.name, f.font,
        QString::number(f.size), QString::number(f.style), FormatTemplateColorText(f.color),
        QString::number(f.alignment)}
        .join(u';');
}

int AlignmentCodeToParagraph(int code)
{
    static const int table[] = {0, 2, 1, 3};
    return code >= 0 && code <= 3 ? table[code] : 0;
}

int ParagraphToAlignmentCode(int paragraph)
{
    static const int table[] = {0, 2, 1, 3}; // the table is its own inverse
    return paragraph >= 0 && paragraph <= 3 ? table[paragraph] : 0;
}

int SimpleAlignmentToParagraph(int alignment, bool rightToLeft)
{
    static const int leftToRight[] = {0, 2, 1};
    static const int rightToLeftTable[] = {1, 2, 0};
    if (alignment < 0 || alignment > 2)
        alignment = 0;
    return rightToLeft ? rightToLeftTable[alignment] : leftToRight[alignment];
}

int ParseFontSize(const QString& text)
{
    bool ok = false;
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 24;
    return int(std::clamp<qlonglong>(value, 1, 256));
}

QString FormatMatchKey(
    const QString& font, const QString& sizeText, int style, TColor color, int alignmentCode)
{
    return font + u';' + sizeText + u';' + QString::number(style) + u';'
        + ColorToHex(color & 0xFFFFFF, QStringLiteral("#")) + u';' + QString::number(alignmentCode);
}

int FindMatchingTemplate(const QStringList& items, const QString& key)
{
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).endsWith(key))
            return i;
    return -1;
}

QString NewFormatTemplateItem(const QString& name, const QString& font, const QString& sizeText,
    int style, TColor color, int alignmentCode)
{
    return QStringLiteral("0;") + name + u';' + font + u';' + sizeText + u';'
        + QString::number(style) + u';' + FormatTemplateColorText(color) + u';'
        + QString::number(alignmentCode);
}

QString FormatTemplateCaption(const QString& storedName)
{
    const QString defaults = DefaultIniFileName();
    if (storedName.isEmpty() || defaults.isEmpty())
        return storedName;
    const auto file = ReadIniFile(defaults);
    // Keys are found ignoring case; a template the user called "title" is the user's own.
    if (!file->keyNames(kCaptionsSection).contains(storedName))
        return storedName;
    return LanguageText(QString::fromUtf8(file->utf8Value(kCaptionsSection, storedName)),
        GetLanguageIndex(), storedName);
}

QString StoredFormatTemplateName(const QString& typed, const QString& storedName)
{
    return typed == FormatTemplateCaption(storedName) ? storedName : typed;
}

QStringList ReadFormatTemplateItems()
{
    QStringList items;
    IniReadList(UserIniFileName(), kSection, items);
    return items;
}

bool WriteFormatTemplateItems(const QStringList& items)
{
    return IniWriteList(UserIniFileName(), kSection, items);
}

bool AppendFormatTemplateItem(const QString& item)
{
    return UpdateIniFile(UserIniFileName(), [&](ini::IniFile& file) {
        const int count
            = std::max(0, IniTextToInteger(file.text(kSection, QStringLiteral("count")), 0));
        file.setText(kSection, QStringLiteral("count"), QString::number(count + 1));
        file.setText(kSection, QString::number(count), item);
        return true;
    });
}

} // namespace albumen
