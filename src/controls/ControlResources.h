#pragma once

// The kit's own pictures live in the controls library's resources; a static library's
// resources must be registered before the first use.

namespace albumen {

// Registers the kit's resources once; safe to call from any control's constructor.
void InitControlResources();

} // namespace albumen
