#include "controls/dialogs/FileDialogHelpers.h"

#include "foundation/ui/Language.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QRegularExpression>
#include <QStandardPaths>

namespace albumen {

QStringList ConvertFilter(const QString& filter)
{
    QStringList result;
    const QStringList parts = filter.split(u'|');
    for (qsizetype i = 0; i < parts.size(); i += 2) {
        const bool paired = i + 1 < parts.size();
        const QString description = paired ? parts[i].trimmed() : QString();
        QStringList patterns;
        for (const QString& pattern : (paired ? parts[i + 1] : parts[i]).split(u';'))
            if (!pattern.trimmed().isEmpty())
                patterns << pattern.trimmed();
        if (patterns.isEmpty())
            continue;
        const QString group = u'(' + patterns.join(u' ') + u')';
        // A description that ends with its patterns already ("Projects (*.bri)") keeps
        // them once, in the form Qt reads.
        QString text = description;
        if (text.endsWith(u')')) {
            const qsizetype open = text.lastIndexOf(u'(');
            QStringList named
                = text.mid(open + 1, text.size() - open - 2)
                      .split(QRegularExpression(QStringLiteral("[;,\\s]+")), Qt::SkipEmptyParts);
            QStringList wanted = patterns;
            for (QStringList* list : {&named, &wanted}) {
                for (QString& pattern : *list)
                    pattern = pattern.toLower();
                list->sort();
            }
            if (open >= 0 && named == wanted)
                text = text.left(open).trimmed();
        }
        result << (text.isEmpty() ? group : text + u' ' + group);
    }
    return result;
}

void AttachDialogPane(QFileDialog* dialog, QWidget* pane)
{
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        grid->addWidget(pane, 0, grid->columnCount(), std::max(1, grid->rowCount()), 1);
        return;
    }
    // Qt's dialog always has a grid; another layout still gets the pane at its end.
    if (dialog->layout() != nullptr)
        dialog->layout()->addWidget(pane);
}

void AttachDialogPaneBelow(QFileDialog* dialog, QWidget* pane)
{
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout())) {
        grid->addWidget(pane, grid->rowCount(), 0, 1, std::max(1, grid->columnCount()));
        return;
    }
    if (dialog->layout() != nullptr)
        dialog->layout()->addWidget(pane);
}

QList<QUrl> DialogPlaces()
{
    QList<QUrl> places;
    for (const auto location : {QStandardPaths::HomeLocation, QStandardPaths::DesktopLocation,
             QStandardPaths::DocumentsLocation, QStandardPaths::PicturesLocation,
             QStandardPaths::DownloadLocation}) {
        const QString folder = QStandardPaths::writableLocation(location);
        const QUrl url = QUrl::fromLocalFile(folder);
        // Without XDG folders some locations fall back to the home folder itself.
        if (!folder.isEmpty() && QFileInfo(folder).isDir() && !places.contains(url))
            places << url;
    }
    places << QUrl(QStringLiteral("file:")); // "Computer": the file systems
    return places;
}

QString DialogText(const TLanguageSource* language, const QString& key, const QString& fallback)
{
    if (language == nullptr)
        return fallback;
    QString text = language->GetText(key);
    if (text.isEmpty() || text.startsWith(QLatin1String("$ERROR:")))
        return fallback;
    // Line breaks of the language file ("#13") arrive as CR LF; labels want LF alone.
    return text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
}

} // namespace albumen
