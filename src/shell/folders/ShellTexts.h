#pragma once

#include <QHash>
#include <QString>

namespace albumen {

class TLanguageSource;

// The language text of the key, or the fallback when there is no language component or
// the file lacks the key (the component answers an error marker then).
QString LanguageTextOr(
    const TLanguageSource* language, const QString& key, const QString& fallback);

// The program's own folders (projects, orders, downloaded photos) by their native paths, with
// the names the folder panel gives them in the interface language: every folder tree of the
// program shows them alike.
QHash<QString, QString> ProgramFolderCaptions();

} // namespace albumen
