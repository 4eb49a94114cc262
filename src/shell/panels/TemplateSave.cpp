/*
 * Holds the decisions behind saving a page as a template, as functions that need no dialog. Source
 * entries are offered and parsed into captions with codes; the chosen code selects the layers, and
 * its translation is what gets written and decides the thumbnail's half. TemplateSaveLayers
 * therefore takes the chosen code but TemplateThumbHalf the one from TemplateSaveCode; mixing them
 * up would pick the wrong side in a right-to-left book.
 */
#include "shell/panels/TemplateSave.h"

#include "document/objects/FBObjectTypes.h"

#include <QDir>
#include <QFileInfo>

namespace albumen {

QList<int> TemplateSaveOffer(int group, int projectLayout, int kind, bool rightToLeft,
    bool leftDoubleBackground, int layerCount)
{
    // Moves between two neighbouring entries for first and last pages: a first page's background
    // is entry 5 read left to right and entry 4 read right to left, and a last page the reverse.
    const int r = rightToLeft ? 1 : 0;
    switch (group) {
    case 0:
        if (projectLayout == 0)
            return layerCount < 7 ? QList<int>{1} : QList<int>{0, 1, 2};
        if (projectLayout == 2)
            return {9, 10, 11};
        return {};
    case 1:
        if (projectLayout >= 2)
            return {12};
        if (kind == 0)
            return {};
        if (kind == 2)
            return leftDoubleBackground ? QList<int>{3} : QList<int>{4, 5};
        // Tested after kind 2, so a middle double page keeps its per-page choices in layout 1 too.
        if (projectLayout == 1)
            return {12};
        return {kind == 1 ? 5 - r : 4 + r};
    case 2:
        if (projectLayout >= 2)
            return {13};
        if (kind == 0)
            return {};
        if (kind == 2)
            return {6, 7, 8};
        if (projectLayout == 1)
            return {13};
        return {kind == 1 ? 8 - r : 7 + r};
    default:
        return {};
    }
}

int TemplateSaveCode(int code, bool singlePage, bool rightToLeft, int kind)
{
    // Single pages return here, so the right-to-left exchange below does not touch them.
    if (singlePage) {
        switch (code) {
        case 100:
            return 0;
        case 101:
            return 1;
        case 102:
            return 2;
        case 103:
            return 4;
        case 104:
            return 7;
        default:
            return code;
        }
    }
    if (rightToLeft && (kind == 1 || kind == 3)) {
        switch (code) {
        case 4:
            return 5;
        case 5:
            return 4;
        case 7:
            return 8;
        case 8:
            return 7;
        default:
            break;
        }
    }
    return code;
}

QString TemplateTimeStamp(const QDateTime& time)
{
    // At 14:07:09 the stamp ends in 14070907.
    return time.toString(QStringLiteral("yyMMddHHmmss")) + time.toString(QStringLiteral("mm"));
}

QString NewTemplateFileName(const QString& folder, const QString& prefix, QDateTime time)
{
    const QDir dir(folder);
    for (;;) {
        const QString stem = dir.filePath(prefix + TemplateTimeStamp(time));
        bool taken = false;
        for (const char* extension : {".data", ".thumb", ".image"})
            taken = taken || QFileInfo::exists(stem + QLatin1String(extension));
        if (!taken)
            return stem + QStringLiteral(".data");
        // Seconds carry over: after 14:07:59 comes 14:08:00, and the repeated minutes follow.
        time = time.addSecs(1);
    }
}

QList<TTemplateSaveEntry> TemplateSaveEntries(const QString& txtType, const QList<int>& offered)
{
    const QStringList items = txtType.split(u';');
    QList<TTemplateSaveEntry> entries;
    for (const int index : offered) {
        if (index < 0 || index >= items.size())
            continue;
        const QString& item = items[index];
        // The last bar counts, so a caption may contain bars itself: "A|B|3" gives "A|B" and 3.
        const qsizetype bar = item.lastIndexOf(u'|');
        bool ok = false;
        // Without a bar ok stays false, and the entry is dropped like one whose code does not
        // parse.
        const int code = bar < 0 ? 0 : item.mid(bar + 1).trimmed().toInt(&ok);
        if (!ok)
            continue;
        entries.append({item.left(bar), code});
    }
    return entries;
}

QList<int> TemplateSaveLayers(
    int code, const QList<TTemplateSaveLayer>& layers, int kind, bool rightToLeft)
{
    const bool firstOrLast = kind == 1 || kind == 3;
    // Right-to-left books have their first and last single page on the other side.
    const int otherSide = rightToLeft && firstOrLast ? 1 : 0;
    QList<int> taken;
    for (int i = 0; i < layers.size(); ++i) {
        const TTemplateSaveLayer& layer = layers[i];
        // Spines are skipped but still count in i, so the position rules below refer to the
        // unfiltered layer order.
        if (layer.Kind == otSpine)
            continue;
        const bool background = layer.Kind == otBackground;
        bool take = false;
        switch (code) {
        case 0:
        case 100:
            take = true;
            break;
        case 1:
        case 101:
        case 4:
        case 103:
            take = i == 0;
            break;
        case 2:
        case 102:
            take = i > 0;
            break;
        case 3:
            take = i < 2;
            break;
        case 5:
            take = i == (firstOrLast ? 0 : 1);
            break;
        case 6:
            take = !background;
            break;
        case 7:
            // On a right-to-left first page otherSide is 1: code 7 takes the layers of side 1 and
            // code 8 those of side 0.
            take = !background && layer.Side == otherSide;
            break;
        case 8:
            take = !background && layer.Side == 1 - otherSide;
            break;
        case 104:
            // Narrower than code 7: images and texts only, and side 0 whatever the reading
            // direction.
            take = (layer.Kind == otImage || layer.Kind == otText) && layer.Side == 0;
            break;
        default:
            break;
        }
        if (take)
            taken.append(i);
    }
    return taken;
}

int TemplateThumbHalf(int writtenCode, bool singlePage, bool rightToLeft, int kind)
{
    if (singlePage)
        return -1;
    int half = -1;
    if (writtenCode == 4 || writtenCode == 7)
        half = 0;
    else if (writtenCode == 5 || writtenCode == 8)
        half = 1;
    // On a right-to-left first page the chosen code 4 is written as 5, which gives half 1 here and
    // is turned back to 0.
    if (half >= 0 && rightToLeft && (kind == 1 || kind == 3))
        half = 1 - half;
    return half;
}

TTemplateTypeAndSource TemplateSaveTypeAndSource(
    int group, const QString& layerType, const QString& layerSource, const QString& layerData)
{
    if (group == 2)
        return {QStringLiteral("custom"), QString()};
    QString type = layerType;
    // Removing before prepending keeps the prefix single when a page made from a custom template
    // is saved again: "lib" and "customlib" both become "customlib", and an empty type becomes
    // "custom".
    type.remove(QStringLiteral("custom"), Qt::CaseInsensitive);
    type.prepend(QStringLiteral("custom"));
    const bool library = type.compare(QStringLiteral("customlib"), Qt::CaseInsensitive) == 0;
    return {type, library ? layerData : layerSource};
}

} // namespace albumen
