#pragma once

// Drives a modal window from inside its own event loop: when a modal widget appears, `act`
// runs on it (and should close it).
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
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

// `besides` is a modal window already shown (the one the act is expected on top of). The
// timeout is real time (a slow build ticks less often); a caller that waits for no window
// stops the returned watch before its act's captures go.
inline QPointer<QTimer> whenModal(std::function<void(QWidget *)> act, int timeoutMs = 10000,
                                  QWidget *besides = nullptr)
{
    auto timer = new QTimer();
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, clock, timeoutMs, besides] {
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
        } else if (clock->elapsed() > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
    return timer;
}

} // namespace korva::test
