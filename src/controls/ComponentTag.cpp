/*
 * Stores and reads an object's number; a property that does not convert to an int counts as 0,
 * like a missing one.
 */
#include "controls/ComponentTag.h"

#include <QObject>
#include <QVariant>

namespace albumen {

int ComponentTag(const QObject* object)
{
    if (!object)
        return 0;
    bool ok = false;
    const int tag = object->property(kTagProperty).toInt(&ok);
    return ok ? tag : 0;
}

void SetComponentTag(QObject* object, int tag)
{
    if (object)
        object->setProperty(kTagProperty, tag);
}

} // namespace albumen
