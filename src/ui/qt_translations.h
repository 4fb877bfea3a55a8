// Qt's own texts in the window's language: the file dialog, its replace
// question and the standard buttons (はい / いいえ) speak Japanese like the
// rest of the window, whatever the desktop's language.
#pragma once

class QCoreApplication;

namespace zelvo {

// Loads Qt's Japanese translations (qtbase_ja.qm from Qt's translations
// folder) into `app`. Returns false when they are not installed; Qt's texts
// then stay English.
bool InstallQtJapaneseTexts(QCoreApplication& app);

}  // namespace zelvo
