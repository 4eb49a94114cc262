#pragma once

#include <QString>

namespace albumen {

class TFBEdit;
class TFBLayoutObject;

// "photo|x|y|w|h": a new photo object at that place on the placing page, selected; none
// when the data does not read.
TFBLayoutObject* AddPlacedPhoto(TFBEdit& edit, const QString& data);

} // namespace albumen
