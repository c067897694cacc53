/*
 * The constructor makes one TComm per unit and gives it the main window settings. It hooks the
 * component's receive and hang-up events to this object, with the unit index captured, and points
 * the link's Send at the components. Received bytes go to held_ while the unit is asking;
 * otherwise ReplayHeld runs first and then OnReceive, so held bytes reach the dispatcher before
 * newer ones. The destructor closes every port and clears Send, whose lambda captures this.
 */
#include "serial/unit_ports.h"

#include <span>

#include "link/receive_path.h"

namespace tarvek {

void ApplyMainWindowSettings(TComm& comm) {
  comm.SetBaudRate(1000000);
  comm.SetParityCheck(false);
  comm.SetOutx_CtsFlow(false);
  comm.SetOutx_DsrFlow(false);
  comm.SetDtrControl(TDtrControl::DtrDisable);
  comm.SetDsrSensitivity(false);
  comm.SetTxContinueOnXoff(false);
  comm.SetOutx_XonXoffFlow(false);
  comm.SetInx_XonXoffFlow(false);
  comm.SetReplaceWhenParityError(false);
  comm.SetIgnoreNullChar(false);
  comm.SetRtsControl(TRtsControl::RtsDisable);
  comm.SetXonLimit(500);
  comm.SetXoffLimit(500);
  comm.SetByteSize(TByteSize::_8);
  comm.SetParity(TParity::None);
  comm.SetStopBits(TStopBits::_2);
  comm.SetXonChar(0x11);
  comm.SetXoffChar(0x13);
  comm.SetReplacedChar(0x00);
  comm.SetReadIntervalTimeout(3);
  comm.SetReadTotalTimeoutMultiplier(0);
  comm.SetReadTotalTimeoutConstant(0);
  comm.SetWriteTotalTimeoutMultiplier(0);
  comm.SetWriteTotalTimeoutConstant(0);
}

UnitPorts::UnitPorts(NotificationSink& sink, const OperationContext& ctx, PortList& box)
    : ctx_(ctx), dispatcher_(ctx), box_(box) {
  for (int unit = 0; unit < kMaxUnits; ++unit) {
    comms_[unit] = std::make_unique<TComm>(sink);
    TComm& comm = *comms_[unit];
    // table_ holds raw pointers into comms_; they stay valid for this object's lifetime.
    table_[unit] = &comm;
    ApplyMainWindowSettings(comm);
    comm.OnReceiveData = [this, unit](TComm&, const uint8_t* buffer, uint16_t length) {
      ReceiveData(unit, buffer, length);
    };
    comm.OnRequestHangup = [this, unit](TComm&) { RequestHangup(unit); };
  }
  ctx_.link.Send = [this](int port, std::span<const uint8_t> frame) {
    // Refuses a port out of range and a frame whose size SendData's 16-bit length cannot carry,
    // such as 65,536 bytes.
    if (!ValidPort(port) || frame.size() > 0xFFFF) return false;
    return comms_[port]->SendData(frame.data(), static_cast<uint16_t>(frame.size()));
  };
}

UnitPorts::~UnitPorts() {
  for (auto& comm : comms_) comm->ClosePort();
  // Send captures this, so it must not be callable after destruction.
  ctx_.link.Send = nullptr;
}

void UnitPorts::ReceiveData(int unit, const uint8_t* buffer, uint16_t length) {
  if (ctx_.units.UnitAsking[unit]) {
    // Bounded like the receive buffer: a unit that talks on for the whole question loses the
    // oldest bytes, which the receive path could not have kept either.
    std::vector<uint8_t>& held = held_[unit];
    held.insert(held.end(), buffer, buffer + length);
    if (held.size() > kRxRawBufSize) {
      // Keeps only the newest kRxRawBufSize bytes: holding kRxRawBufSize + 10 bytes drops the
      // first 10.
      held.erase(held.begin(), held.end() - static_cast<std::ptrdiff_t>(kRxRawBufSize));
    }
    return;
  }
  // Held bytes go first, so the receive path sees the bytes in the order they arrived.
  ReplayHeld(unit);
  OnReceive(ctx_.link, unit, std::span<const uint8_t>(buffer, length), dispatcher_);
}

void UnitPorts::ReplayHeld(int unit) {
  if (held_[unit].empty() || ctx_.units.UnitAsking[unit]) return;
  const std::vector<uint8_t> bytes = std::move(held_[unit]);
  // clear() is needed because a moved-from vector is valid but not guaranteed empty.
  held_[unit].clear();
  OnReceive(ctx_.link, unit, bytes, dispatcher_);
}

void UnitPorts::RequestHangup(int unit) {
  // The port is closed before the link marks the unit disconnected.
  comms_[unit]->ClosePort();
  ctx_.link.UnitConnected[unit] = 0;
  // Whichever entry now stands at the unit's position goes, as the list has always done; after
  // an earlier hang-up that may be another unit's port.
  if (static_cast<size_t>(unit) < box_.entries.size()) {
    // With entries [A, B, C], a hang-up of unit 1 removes B. A later hang-up of unit 2 then finds
    // only two entries and removes nothing.
    box_.entries.erase(box_.entries.begin() + unit);
  }
  // An emptied list shows the connect prompt rather than the no-port text.
  if (box_.entries.empty()) box_.text = kConnectDeviceText;
}

}  // namespace tarvek
