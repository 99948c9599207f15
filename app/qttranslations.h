#pragma once

class QCoreApplication;

// Qt's own texts (the pane's context menu, the file chooser's buttons and columns) in Russian,
// where Qt's translations are installed; the translator belongs to the application.
void loadQtTranslations(QCoreApplication &app);
