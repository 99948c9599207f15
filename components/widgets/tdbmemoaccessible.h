#pragma once

// The definition pane as assistive technology reads it: its text is the pane's Text(), offsets
// count that text's characters.

void registerAccessibleMemos();
