#include "foundation/ui/AccessKeys.h"

#include <QAbstractButton>
#include <QAction>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenuBar>
#include <QPushButton>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <QVariant>
#include <QWidget>

#include <functional>

namespace albumen {

qsizetype AccessKeyMarkedAt(const QString& text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('&'))
            continue;
        if (text.at(i + 1) == QLatin1Char('&')) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

namespace {

// One caption that carries an access key, with the way to write it back.
struct KeyedCaption {
    QString text;
    std::function<void(const QString&)> write;
};

// The caption with its mark moved to the letter at `at` of the caption as shown (without
// marks); doubled "&&" stay as they are.
QString MarkAccessKeyAt(const QString& text, qsizetype at)
{
    QString result;
    qsizetype shown = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&')) {
                result += QStringLiteral("&&");
                ++i;
                ++shown;
            }
            continue;
        }
        if (shown == at)
            result += QLatin1Char('&');
        result += c;
        ++shown;
    }
    return result;
}

QString ShownCaption(const QString& text)
{
    QString result;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('&')) {
            if (i + 1 < text.size() && text.at(i + 1) == QLatin1Char('&'))
                result += text.at(++i);
            continue;
        }
        result += text.at(i);
    }
    return result;
}

// The place in the shown caption of its first free letter at a word's start, else of any
// free letter, else -1.
qsizetype FreeAccessLetter(const QString& shown, const QSet<QChar>& taken)
{
    const auto isFree = [&](qsizetype i) {
        return shown.at(i).isLetterOrNumber() && !taken.contains(shown.at(i).toLower());
    };
    for (qsizetype i = 0; i < shown.size(); ++i)
        if ((i == 0 || !shown.at(i - 1).isLetterOrNumber()) && isFree(i))
            return i;
    for (qsizetype i = 0; i < shown.size(); ++i)
        if (isFree(i))
            return i;
    return -1;
}

QList<KeyedCaption> AccessKeyCaptionsOf(QWidget* window)
{
    QList<KeyedCaption> menus, buttons, others;
    const auto shown
        = [window](const QWidget* w) { return w->window() == window && w->isVisibleTo(window); };
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (!shown(w))
            continue;
        if (auto* bar = qobject_cast<QMenuBar*>(w)) {
            for (QAction* action : bar->actions())
                if (action->isVisible())
                    menus.append(
                        {action->text(), [action](const QString& t) { action->setText(t); }});
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            auto* tool = qobject_cast<QToolButton*>(w);
            if (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly)
                continue;
            KeyedCaption caption{
                button->text(), [button](const QString& t) { button->setText(t); }};
            (qobject_cast<QPushButton*>(w) ? buttons : others).append(caption);
        } else if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->buddy() && label->textFormat() != Qt::RichText)
                others.append({label->text(), [label](const QString& t) { label->setText(t); }});
        } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
            others.append({box->title(), [box](const QString& t) { box->setTitle(t); }});
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i)
                if (tabs->isTabVisible(i))
                    others.append({tabs->tabText(i),
                        [tabs, i](const QString& t) { tabs->setTabText(i, t); }});
        }
    }
    return menus + buttons + others;
}

// Marks a form whose shows are watched already. A property of the form, not a search for
// the keeper among its children: the keeper has no meta-object of its own, so a search by
// its type would take any child for it and no form with controls would ever be watched.
constexpr char kAccessKeysKeptProperty[] = "accessKeysKept";

// Watches a form for its shows; it belongs to the form.
class AccessKeyKeeper : public QObject {
public:
    explicit AccessKeyKeeper(QWidget* form) : QObject(form)
    {
        setObjectName(QStringLiteral("AccessKeyKeeper"));
        form->setProperty(kAccessKeysKeptProperty, true);
        form->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && watched == parent())
            OwnAccessKeys(static_cast<QWidget*>(watched)->window());
        return false;
    }
};

} // namespace

void KeepOwnAccessKeys(QWidget* form)
{
    if (form && !form->property(kAccessKeysKeptProperty).toBool())
        new AccessKeyKeeper(form);
}

void OwnAccessKeys(QWidget* window)
{
    if (!window)
        return;
    const QList<KeyedCaption> captions = AccessKeyCaptionsOf(window);
    QSet<QChar> taken;
    QList<const KeyedCaption*> clashing;
    for (const KeyedCaption& caption : captions) {
        const qsizetype at = AccessKeyMarkedAt(caption.text);
        if (at < 0)
            continue;
        const QChar key = caption.text.at(at + 1).toLower();
        if (taken.contains(key))
            clashing.append(&caption);
        else
            taken.insert(key);
    }
    for (const KeyedCaption* caption : clashing) {
        const QString shown = ShownCaption(caption->text);
        const qsizetype at = FreeAccessLetter(shown, taken);
        if (at < 0)
            continue;
        taken.insert(shown.at(at).toLower());
        caption->write(MarkAccessKeyAt(caption->text, at));
    }
}

} // namespace albumen
