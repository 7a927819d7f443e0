#pragma once

#include <QApplication>
#include <QDeadlineTimer>
#include <QTimer>
#include <functional>

// Runs act on the modal widget that the code under test is about to open,
// from inside its event loop. Gives up after 30 s, or when owner
// goes away.
inline void whenModalAppears(std::function<void(QWidget*)> act, QObject* owner = nullptr) {
  auto* poll = new QTimer(owner);
  poll->setInterval(10);
  const QDeadlineTimer deadline(30000);
  QObject::connect(poll, &QTimer::timeout, [poll, act, deadline] {
    QWidget* modal = QApplication::activeModalWidget();
    if (modal == nullptr && !deadline.hasExpired()) return;
    poll->stop();
    poll->deleteLater();
    if (modal != nullptr) act(modal);
  });
  poll->start();
}
