// The two hint icons: their hints show as soon as the pointer rests on the
// icon and stay for a minute, instead of the usual delayed, short tooltip.
#include <QEnterEvent>
#include <QPainter>
#include <QToolTip>

#include "ui/main_window.h"
#include "ui_main_window.h"

namespace zelvo {
namespace {

// A small round "?" mark.
QPixmap HintIcon(qreal ratio) {
    constexpr int kSide = 17;
    QPixmap pixmap(QSize(kSide, kSide) * ratio);
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0x1f, 0x5f, 0xb0), 1));
    painter.setBrush(QColor(0x3a, 0x7b, 0xd5));
    painter.drawEllipse(QRectF(1.5, 1.5, kSide - 3, kSide - 3));
    QFont font = MainWindow::DefaultFont();
    font.setPixelSize(11);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRectF(0, 0, kSide, kSide), Qt::AlignCenter, "?");
    return pixmap;
}

}  // namespace

void MainWindow::SetUpHints() {
    const QPixmap icon = HintIcon(devicePixelRatioF());
    for (QLabel* image : {ui->img01, ui->img02}) {
        image->setPixmap(icon);
        image->setAttribute(Qt::WA_TranslucentBackground);
        image->installEventFilter(this);
    }
}

void MainWindow::SetHintsEnabled(bool enabled) {
    hints_enabled_ = enabled;
    if (!enabled) QToolTip::hideText();
}

bool MainWindow::HintEvent(QWidget* image, QEvent* event) {
    switch (event->type()) {
        case QEvent::Enter:
            if (hints_enabled_ && !image->toolTip().isEmpty()) {
                const QPoint at = static_cast<QEnterEvent*>(event)->globalPosition().toPoint();
                QToolTip::showText(at, image->toolTip(), image, image->rect(), kHintMilliseconds);
            }
            return false;
        case QEvent::Leave:
            QToolTip::hideText();
            return false;
        case QEvent::ToolTip:
            // Shown on entering already, or switched off.
            return true;
        default:
            return false;
    }
}

}  // namespace zelvo
