/*
 * Supplies interface texts with a built-in fallback for a missing translation, and maps the
 * program's own folders to their translated captions.
 */
#include "shell/folders/ShellTexts.h"

#include "foundation/files/ZTVirtualPath.h"
#include "foundation/ui/Language.h"

namespace albumen {

QString LanguageTextOr(const TLanguageSource* language, const QString& key, const QString& fallback)
{
    const QString value = language ? language->GetText(key) : QString();
    // An empty text and an "$ERROR:" marker are both treated as missing, so neither reaches the
    // user.
    return value.isEmpty() || value.startsWith(QLatin1String("$ERROR:")) ? fallback : value;
}

QHash<QString, QString> ProgramFolderCaptions()
{
    const auto text = [](const char* key, const char* fallback) {
        const QString value = LanguageText(QStringLiteral("fmExplorer"), QString::fromLatin1(key));
        return value.isEmpty() || value.startsWith(QLatin1String("$ERROR:"))
            ? QString::fromLatin1(fallback)
            : value;
    };
    const std::pair<const char*, QString> own[]
        = {{"_projects", text("TxtFolderProjects", "Projects")},
            {"_orders", text("TxtFolderOrders", "Orders")},
            {"_downloads", text("TxtImageDownload", "Downloaded photos")}};
    QHash<QString, QString> folders;
    for (const auto& [token, caption] : own) {
        const QString folder = VirtualPathFolder(QString::fromLatin1(token));
        // A token without a folder is left out. The keys are native paths, so a lookup must use
        // that form too.
        if (!folder.isEmpty())
            folders.insert(ToNativePath(folder), caption);
    }
    return folders;
}

} // namespace albumen
