#pragma once

// The short words a window writes after a number (the units of length the settings offer,
// kilobytes, the percent sign) and the way it writes a size of two lengths, in the interface
// language: the language file's [LanguageSource] "TxtUnits" and "TxtSizeFormat". A Hebrew
// window writes מ"מ where an English one writes mm; a language file without the keys (an
// older edition's) gives the English words. A word of a right-to-left language comes isolated
// (between U+2068 and U+2069), so that the numbers beside it keep their order.

#include <QString>

namespace albumen {

// The first five in the order of the length unit codes ([settings] measure).
enum class UnitWord { Pixels, Millimetres, Centimetres, Inches, Points, Kilobytes, Percent };

QString UnitText(UnitWord unit);
// The unit as a spin box or a status text writes it after its number: a blank, then the word.
QString UnitSuffix(UnitWord unit);
// Two lengths (numbers already written, with or without a unit) as one size: "140 x 105".
QString SizeText(const QString& width, const QString& height);
// The words are read once; a change of the interface language reads them again.
void ReloadUnitWords();

} // namespace albumen
