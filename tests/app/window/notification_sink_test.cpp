// The window's notification sink: calls posted from other threads run on the GUI thread in the
// order they were posted, also those posted while a call waits in a nested event loop (a modal
// box).
#include <QEventLoop>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>
#include <vector>

#include "app/window/qt_notification_sink.h"

class NotificationSinkTest : public QObject {
  Q_OBJECT

 private slots:
  void CallsFromManyThreadsRunInOrderOnTheGuiThread() {
    QObject receiver;
    QtNotificationSink sink(&receiver);
    constexpr int kThreads = 4;
    constexpr int kCalls = 2000;
    std::vector<std::vector<int>> seen(kThreads);
    bool wrongThread = false;
    std::atomic<int> refused{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < kThreads; ++t) {
      workers.emplace_back([&, t] {
        for (int i = 0; i < kCalls; ++i) {
          const bool taken = sink.Post([&, t, i] {
            wrongThread = wrongThread || QThread::currentThread() != receiver.thread();
            seen[static_cast<size_t>(t)].push_back(i);
          });
          if (!taken) ++refused;
        }
      });
    }
    for (auto& worker : workers) worker.join();
    QCOMPARE(refused.load(), 0);
    QTRY_VERIFY([&] {
      for (const auto& calls : seen) {
        if (calls.size() != kCalls) return false;
      }
      return true;
    }());
    QVERIFY(!wrongThread);
    for (const auto& calls : seen) {
      for (int i = 0; i < kCalls; ++i) QCOMPARE(calls[static_cast<size_t>(i)], i);
    }
  }

  void CallsGoOnWhileOneWaitsInANestedLoop() {
    QObject receiver;
    QtNotificationSink sink(&receiver);
    std::vector<int> order;
    QEventLoop box;
    sink.Post([&] {
      order.push_back(1);
      // Posted from a worker while this call holds the GUI thread in its "box".
      std::thread([&] {
        sink.Post([&] { order.push_back(3); });
        sink.Post([&] {
          order.push_back(4);
          box.quit();
        });
      }).join();
      box.exec();
      order.push_back(5);
    });
    sink.Post([&] { order.push_back(2); });
    QTRY_COMPARE(order.size(), size_t{5});
    // The calls behind the waiting one ran inside its loop, in the order they were posted.
    QCOMPARE(order, (std::vector<int>{1, 2, 3, 4, 5}));
  }

  // Two units' replies arrive together and the first opens a question: nothing new is posted
  // while it is open, and the second must still be handled inside it, not after its answer.
  void CallsAlreadyQueuedRunInsideANestedLoop() {
    QObject receiver;
    QtNotificationSink sink(&receiver);
    std::vector<int> order;
    QEventLoop box;
    // Only stops a broken sink from hanging the test; the order below is what is checked.
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, &box, &QEventLoop::quit);
    sink.Post([&] {
      order.push_back(1);
      guard.start(10000);
      box.exec();
      order.push_back(3);
    });
    sink.Post([&] {
      order.push_back(2);
      box.quit();
    });
    QTRY_COMPARE(order.size(), size_t{3});
    QCOMPARE(order, (std::vector<int>{1, 2, 3}));
  }

  void AGoneReceiverTakesNothing() {
    auto receiver = std::make_unique<QObject>();
    QtNotificationSink sink(receiver.get());
    receiver.reset();
    QVERIFY(!sink.Post([] {}));
  }
};

QTEST_MAIN(NotificationSinkTest)
#include "notification_sink_test.moc"
