#include "shell/panels/TemplateSave.h"

#include <QDir>
#include <QFileInfo>

namespace albumen {

QList<int> TemplateSaveOffer(int group, int projectLayout, int kind, bool rightToLeft,
    bool leftDoubleBackground, int layerCount)
{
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
        time = time.addSecs(1);
    }
}

} // namespace albumen
