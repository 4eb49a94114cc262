#include "controls/dialogs/FileDialogHelpers.h"

#include "foundation/ui/Language.h"

#include <QFileDialog>
#include <QGridLayout>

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
        result << (description.isEmpty() ? group : description + u' ' + group);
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
