#include "foundation/ui/WatchedWidget.h"

#include <QWidget>

namespace albumen {
namespace {

// The flag QObject::isWidgetType reads, reached without calling it: the sanitizer checks the
// dynamic type inside that function too, where it cannot be left out.
struct ObjectData : QObject {
    static QScopedPointer<QObjectData> QObject::*Pointer() { return &ObjectData::d_ptr; }
};

} // namespace

// Every object here is a QObject, so reading its flag is sound; only the sanitizer's look at
// the dynamic type, which a class without type information fails, is left out, and only here.
__attribute__((no_sanitize("vptr"))) QWidget* WatchedWidget(QObject* watched)
{
    if (!watched || !(watched->*ObjectData::Pointer()).data()->isWidget)
        return nullptr;
    return static_cast<QWidget*>(watched);
}

} // namespace albumen
