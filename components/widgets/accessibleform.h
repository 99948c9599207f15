#pragma once

// Forms (top-level windows built on a plain QWidget) answer assistive technology as windows;
// Qt on its own reports such a widget as a client area ("filler" to AT-SPI).
void registerAccessibleForms();
