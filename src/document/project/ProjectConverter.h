#pragma once

// Brings projects of older versions, and projects whose product format the edition has
// replaced, into the current form. Opening a project runs these on the working folder
// after the archive was extracted and before "project.dat" is read:
//   versions 1 and 100: UpgradeOldProject (a false result fails the opening);
//   always:             ApplyCompatibilityRules;
//   configuration [settings] formatconvert = "1": ConvertProjectFormat.
// Each step reads "project.dat" whole, changes it and writes it back, also when a step
// fails part way (the changes made until then stay).

#include <QString>

namespace albumen {

// The oldest project form: "h_" pictures become "<id>.image", "l_" previews go, ".text"
// files become UTF-16LE, positions take the bleed, objects get layer indexes and image
// settings files, the old spine text becomes a spine object with RTF. `folder` is the
// native path of the working folder. True when every step ran.
bool UpgradeOldProject(const QString& folder);

// The configuration's counted list `compatibility` ("key;search;replacement" items):
// every background, image and text object's key has the search text replaced, ignoring
// case. `projectFile` is the native path of "project.dat". Throws std::runtime_error
// when the file cannot be read or written.
void ApplyCompatibilityRules(const QString& projectFile);

// Moves the book to the format named by [convert_<product>_<format>] `dst_id` of the
// configuration: new format id, backgrounds and the spine re-placed for the new sizes,
// library backgrounds the new format lacks replaced by its `default_<folder>` values.
// Registers {cover} and {background} for the new format. Throws std::runtime_error when
// the file cannot be read or written.
void ConvertProjectFormat(const QString& projectFile);

} // namespace albumen
