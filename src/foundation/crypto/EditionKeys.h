#pragma once

// The fixed passwords and keys of this edition's stored forms. Changing one makes every
// file written with the old value unreadable, so they never change within an edition.

#include <QByteArray>

namespace albumen {

// Password of the edition configuration `{data}\license.dat` (AES stream layout).
inline const QByteArray ConfigPassword = QByteArrayLiteral("Albumen-edition/config:7q4Kx2");

// PC1 key (letter text form) of enciphered setting values and of the price lists.
inline const QByteArray SettingsKey = QByteArrayLiteral("zt8Rm3vQa");

// PC1 key (256-bit stream form) of the drawings inside frame files.
inline const QByteArray FrameKey = QByteArrayLiteral("m3kz0qe");

// Password of the data blocks inside clip-art files ("DATA" chunks; 128-bit keys).
inline const QByteArray DataBlockPassword = QByteArrayLiteral("k9pu5ye1cfs0lw");

} // namespace albumen
