#pragma once

// Drives a modal window from inside its own event loop: when a modal widget appears, `act`
// runs on it (and should close it).
#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace korva::test {

// Told when an act leaves its modal window open (the test main makes it a test failure).
inline std::function<void(const QString &)> onModalLeftOpen = [](const QString &name) {
    qCritical("a modal window was left open: %s", qPrintable(name));
};

// `besides` is a modal window already shown (the one the act is expected on top of).
inline void whenModal(std::function<void(QWidget *)> act, int timeoutMs = 10000,
                      QWidget *besides = nullptr)
{
    auto timer = new QTimer();
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs, besides] {
        *elapsed += 20;
        QWidget *w = QApplication::activeModalWidget();
        if (w && w != besides) {
            timer->stop();
            timer->deleteLater();
            act(w);
            // a window the act left open would hang the test: fail it and close the window
            QTimer::singleShot(5000, [window = QPointer<QWidget>(w)] {
                if (!window || !window->isVisible() || QApplication::activeModalWidget() != window)
                    return;
                onModalLeftOpen(window->objectName());
                if (auto *dialog = qobject_cast<QDialog *>(window.data()))
                    dialog->done(QDialog::Rejected);
            });
        } else if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace korva::test
