#pragma once

// The list of the installed outline fonts, each optionally drawn in its own face. The
// list follows fonts being installed or removed while the program runs.

#include "controls/NotifyEvent.h"

#include <QComboBox>
#include <QStringList>

namespace albumen {

class TZTFontComboBox : public QComboBox {
    Q_OBJECT

public:
    explicit TZTFontComboBox(QWidget* parent = nullptr);

    // The installed outline font families, sorted.
    static QStringList OutlineFamilies();

    QString FontName() const { return currentText(); }
    // Selects the font named (ignoring case); a name not listed selects nothing.
    void SetFontName(const QString& name);
    // Only these fonts are listed when it has entries.
    QStringList Filter() const { return m_filter; }
    void SetFilter(const QStringList& names);
    bool UseFonts() const { return m_useFonts; }
    void SetUseFonts(bool use);
    // The attached value of an item: 256 unless the font is a symbol font.
    int ItemFlags(int index) const;

    // Fired after every selection change and every click, not while the list is rebuilt.
    TNotifyEvent OnChange;

    void RebuildList();

private:
    void changed();

    QStringList m_filter;
    bool m_useFonts = false;
    bool m_updating = false;
};

} // namespace albumen
