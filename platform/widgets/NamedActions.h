#pragma once

// Menu items are actions, and Qt's own accessible menu items report no description. Installed
// once, this makes every named action tell assistive technology its program name as its
// description, as the other controls do; everything else stays as Qt reports it.
void installNamedActionAccessibility();
