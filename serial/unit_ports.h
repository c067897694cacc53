#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/operation_context.h"
#include "link/reply_dispatch.h"
#include "serial/comm.h"
#include "serial/notification_sink.h"
#include "serial/port_list.h"

namespace tarvek {

// Gives a component the settings the main window gives each of its ten: 1,000,000 baud, 8 data
// bits, no parity, 2 stop bits, no flow control, DTR and RTS inactive, 3 ms read interval.
void ApplyMainWindowSettings(TComm& comm);

// The units' ten serial components (SPComm1 to SPComm10) with the main window's settings, wired
// to the link layer: the link's Send writes through them, received bytes go to the receive path
// and from there to the reply dispatcher, and a hang-up closes the port and takes an entry off the
// unit list. Line errors need no handling of their own: a reply they spoil fails its check word,
// one they lose runs into its time-out, and either ends the unit's operation with its report.
//
// Lives on the owner's thread, the one that pumps `sink`; the context and the list are lent for
// its lifetime.
class UnitPorts {
 public:
  UnitPorts(NotificationSink& sink, const OperationContext& ctx, PortList& box);
  // Closes every port and unhooks the link's Send.
  ~UnitPorts();
  UnitPorts(const UnitPorts&) = delete;
  UnitPorts& operator=(const UnitPorts&) = delete;

  TComm& Comm(int unit) { return *comms_[unit]; }
  // The reference table of the components by unit index.
  const CommTable& Comms() const { return table_; }
  const OperationContext& Context() const { return ctx_; }
  PortList& Box() { return box_; }

  // The components' event handlers for unit `unit` (0..9). While the unit waits for the operator
  // (UnitAsking), what it sends is held: its handler is still in the middle of the last reply.
  void ReceiveData(int unit, const uint8_t* buffer, uint16_t length);
  void RequestHangup(int unit);
  // Hands the bytes held during a question to the receive path, once the unit is no longer asking.
  void ReplayHeld(int unit);

 private:
  std::array<std::unique_ptr<TComm>, kMaxUnits> comms_;
  CommTable table_{};
  OperationContext ctx_;
  ReplyDispatcher dispatcher_;
  PortList& box_;
  std::array<std::vector<uint8_t>, kMaxUnits> held_;
};

}  // namespace tarvek
