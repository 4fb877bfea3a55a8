#include "ui/my_edit.h"

#include <QRegularExpression>
#include <QRegularExpressionValidator>

#include "launch/launch_checks.h"

namespace zelvo {

TMyEdit::TMyEdit(QWidget* parent) : QLineEdit(parent) {
    // ASCII digits only: a full-width digit would not read as a price.
    setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), this));
    setMaxLength(kMaxPriceDigits);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setAttribute(Qt::WA_InputMethodEnabled, false);
    setInputMethodHints(Qt::ImhDigitsOnly);
}

}  // namespace zelvo
