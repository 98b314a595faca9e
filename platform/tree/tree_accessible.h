// The tree view as assistive technology sees it: a tree (with the table interface) whose
// rows are items named by their captions, with their check, expansion, selection and focus
// states, their level, and actions to tick, expand, collapse and focus them.
#pragma once

// Makes Qt build our accessible interface for every TVirtualStringTree. Idempotent; called by
// the tree's constructor, before anything can ask for the interface.
void InstallTreeAccessibility();
