#pragma once

// A component's numeric tag. Menus, tool buttons and popup items carry command numbers
// (grouped by 256, separators at base + 99, 999 = keep the system look); on our widgets
// and actions the number lives in the dynamic property "tag", read and written only here.

class QObject;

namespace albumen {

inline constexpr char kTagProperty[] = "tag";

// The tag of an object; 0 when it has none (or no object is given), as a new component.
int ComponentTag(const QObject* object);
// Sets the tag; nothing happens without an object.
void SetComponentTag(QObject* object, int tag);

} // namespace albumen
