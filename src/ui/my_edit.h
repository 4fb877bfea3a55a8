// The price edit: digits only, right-aligned, at most seven characters, and
// no input method, so a price is typed straight in half-width digits.
#pragma once

#include <QLineEdit>

namespace zelvo {

class TMyEdit : public QLineEdit {
    Q_OBJECT

public:
    explicit TMyEdit(QWidget* parent = nullptr);
};

}  // namespace zelvo
