#include "controls/AltLetterGuard.h"

#include "foundation/ui/WatchedWidget.h"

#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace albumen {
namespace {

// The widgets that turn a key's text into their value: edits type it, spin boxes parse
// it, combo boxes and lists search their entries for it.
bool TakesKeyText(const QObject* object)
{
    return qobject_cast<const QLineEdit*>(object) || qobject_cast<const QComboBox*>(object)
        || qobject_cast<const QAbstractSpinBox*>(object) || qobject_cast<const QTextEdit*>(object)
        || qobject_cast<const QPlainTextEdit*>(object)
        || qobject_cast<const QAbstractItemView*>(object);
}

} // namespace

AltLetterGuard::AltLetterGuard(QObject* parent) : QObject(parent)
{
}

bool AltLetterGuard::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress || !TakesKeyText(WatchedWidget(watched)))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    // Ctrl+Alt is AltGr on keyboards that report it so: it types the third sign of a key.
    const Qt::KeyboardModifiers held = key->modifiers();
    if (!(held & Qt::AltModifier) || (held & (Qt::ControlModifier | Qt::MetaModifier)))
        return false;
    if (key->text().isEmpty() || !key->text().at(0).isPrint())
        return false;
    // A key event's text cannot be changed: the key is taken here and the box gets the same
    // key without text, which then goes its way through the filters and up the parents as the
    // key would have. Having gone all the way, it ends the key's own way here.
    QKeyEvent bare(key->type(), key->key(), held, key->nativeScanCode(), key->nativeVirtualKey(),
        key->nativeModifiers(), QString(), key->isAutoRepeat(), key->count(), key->device());
    bare.setTimestamp(key->timestamp());
    QCoreApplication::sendEvent(watched, &bare);
    key->accept();
    return true;
}

void InstallAltLetterGuard(QCoreApplication* application)
{
    if (application)
        application->installEventFilter(new AltLetterGuard(application));
}

} // namespace albumen
