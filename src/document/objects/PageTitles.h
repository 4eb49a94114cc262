#pragma once

#include <QString>

namespace albumen {

// "TxtPage" of the language file: the word for one page ("Page 1"), where entry 10 of the
// page titles is the word for two ("Pages 2+3"); entry 10 when the language file has no
// such word. Read with the other object captions (UpdateObjectCaptions); SetObjectCaptions
// forgets it.
QString SinglePageTitle();
void SetSinglePageTitle(const QString& title);

} // namespace albumen
