#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

#include "serial/notification_sink.h"

namespace tarvek {

// The numbered notifications that a component's workers post to its owner's thread.
enum NoteCode : uint32_t {
  NoteRxData = 1025,      // param1: block length (1..2048); block: the bytes and a zero byte
  NoteRxError = 1026,     // param2: line error flags
  NoteHangup = 1027,      // the port failed; the worker that posts it ends
  NoteModemState = 1028,  // param2: modem event value
  NoteTxEmpty = 1029,     // the transmit queue drained
};

struct Notification {
  uint32_t code = 0;
  uint32_t param1 = 0;
  uint32_t param2 = 0;
  // NoteRxData only: owned by the notification until the owner's thread is done with it.
  std::vector<uint8_t> block;
  // Which open of the component posted it; the component drops notes of an earlier open.
  uint64_t session = 0;
};

// A component's receiving end on the owner's thread. Notes address it weakly, so a note still
// queued when the component is destroyed finds nobody and is dropped with its block.
class NotifyTarget {
 public:
  explicit NotifyTarget(std::function<void(Notification&)> deliver)
      : deliver_(std::move(deliver)) {}
  void Deliver(Notification& note) { deliver_(note); }

 private:
  std::function<void(Notification&)> deliver_;
};

// What a worker thread holds to reach its component: posts notes of one open session.
class NotePoster {
 public:
  NotePoster(NotificationSink& sink, std::weak_ptr<NotifyTarget> target, uint64_t session)
      : sink_(&sink), target_(std::move(target)), session_(session) {}

  bool Post(uint32_t code, uint32_t param1 = 0, uint32_t param2 = 0) const {
    return PostNote(Notification{code, param1, param2, {}, session_});
  }

  // Posts a received block as NoteRxData, copied with a zero byte behind it.
  bool PostReceived(std::span<const uint8_t> bytes) const {
    Notification note{NoteRxData, static_cast<uint32_t>(bytes.size()), 0, {}, session_};
    note.block.reserve(bytes.size() + 1);
    note.block.assign(bytes.begin(), bytes.end());
    note.block.push_back(0);
    return PostNote(std::move(note));
  }

  void PostHangup() const { Post(NoteHangup); }

 private:
  bool PostNote(Notification note) const {
    return sink_->Post([target = target_, note = std::move(note)]() mutable {
      if (const auto alive = target.lock()) alive->Deliver(note);
    });
  }

  NotificationSink* sink_;
  std::weak_ptr<NotifyTarget> target_;
  uint64_t session_;
};

}  // namespace tarvek
