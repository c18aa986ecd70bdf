// The display options page's enumeration state, as the launcher and tests see it.
#pragma once

// True when the adapter chosen on the display page has a mode to start in. Without an adapter, or
// with an adapter that offers no 32-bit mode, Launch has nothing to apply and is refused.
bool DisplayChoiceUsable();

// The page's list texts for an adapter without a usable mode and for a machine without adapter.
extern const char kNoUsableModeText[];
extern const char kNoAdapterText[];
