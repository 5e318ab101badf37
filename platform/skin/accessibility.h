#pragma once

// Gives the skinned controls their roles and names for assistive technology: labels are static
// text named by their caption, the link is a link that can be pressed, a list box a named group
// around its rows, a pop-up menu a menu of items that can be pressed, found among the
// application's children while it is open. Installing again does nothing.
void InstallSkinAccessibility();

class TbsSkinListRowArea;
class TbsSkinMenu;

// Tell assistive technology that a pop-up menu opened or closed.
void NotifyAccessibleMenuShown(TbsSkinMenu* menu, bool shown);

// Tell assistive technology that a list's rows or its selected row changed.
void NotifyAccessibleRowsChanged(TbsSkinListRowArea* area);
void NotifyAccessibleSelection(TbsSkinListRowArea* area, int row);
