#pragma once

// Drives a modal window from inside its own event loop: when a modal widget appears, `act`
// runs on it (and should close it).
#include <QApplication>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace korva::test {

inline void whenModal(std::function<void(QWidget *)> act, int timeoutMs = 10000)
{
    auto timer = new QTimer();
    auto elapsed = std::make_shared<int>(0);
    timer->setInterval(20);
    QObject::connect(timer, &QTimer::timeout, [timer, act, elapsed, timeoutMs] {
        *elapsed += 20;
        if (QWidget *w = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            act(w);
        } else if (*elapsed > timeoutMs) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

} // namespace korva::test
