#pragma once

// Alt with a letter is a command key: it clicks the control whose caption underlines that
// letter and is never typed. On X11 the key event carries the letter as text all the same,
// so where no control owns the letter an edit would type it and a list or combo box would
// search for it and choose another entry. The guard takes the text out of such a key before
// any input box sees it; the key itself still reaches every handler.

#include <QObject>

class QCoreApplication;

namespace albumen {

class AltLetterGuard : public QObject {
    Q_OBJECT

public:
    explicit AltLetterGuard(QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// Watches every key of the application from now on; the guard belongs to the application.
void InstallAltLetterGuard(QCoreApplication* application);

} // namespace albumen
