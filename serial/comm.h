#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "serial/comm_notes.h"
#include "serial/comm_types.h"
#include "serial/line_settings.h"
#include "serial/notification_sink.h"
#include "serial/port_device.h"
#include "serial/transmit_worker.h"

namespace tarvek {

class TComm;

using TReceiveDataEvent =
    std::function<void(TComm& Sender, const uint8_t* Buffer, uint16_t BufferLength)>;
using TReceiveErrorEvent = std::function<void(TComm& Sender, uint32_t EventMask)>;
using TModemStateChangeEvent = std::function<void(TComm& Sender, uint32_t ModemEvent)>;
using TNotifyEvent = std::function<void(TComm& Sender)>;
using TSendDataEmptyEvent = std::function<void(TComm& Sender)>;

// The serial port component: one port, opened by name, with a receive thread and a transmit
// thread for as long as it is open. Every call and every event belongs to the owner's thread, the
// one that pumps `sink`; the workers only post notifications there, and each becomes one event,
// in the order posted. Ten components can share one sink, which must outlive them.
class TComm {
 public:
  explicit TComm(NotificationSink& sink);
  // Closes the port if the owner left it open: the workers must not outlive the component.
  ~TComm();
  TComm(const TComm&) = delete;
  TComm& operator=(const TComm&) = delete;

  // Opens the port named by CommName with the current settings and starts both workers. Raises
  // ECommsError; afterwards the port is closed, except after "This serial port already opened".
  void OpenPort();
  // The same with a reading of the process table shared by a batch of opens (PortClaims::holders).
  void OpenPort(std::shared_ptr<const TerminalHolders> holders);
  // Stops both workers and closes the port; nothing when closed. Unsent output is discarded, and
  // notifications still queued from this open are dropped.
  void ClosePort();
  // Queues a copy of the bytes and returns at once. False, queueing nothing, when the port is not
  // open or BufferLength is 0; true means only that the block is queued.
  bool SendData(const uint8_t* Buffer, uint16_t BufferLength);
  bool IsOpen() const { return port_.valid(); }
  // True when no block is waiting to be written.
  bool SendIdle() const { return transmitQueue_.SendIdle(); }

  // Events, all optional, raised on the owner's thread. Buffer of OnReceiveData holds
  // BufferLength bytes and a zero byte behind them, valid during the call.
  TReceiveDataEvent OnReceiveData;
  TReceiveErrorEvent OnReceiveError;
  TNotifyEvent OnRequestHangup;
  TModemStateChangeEvent OnModemStateChange;
  TSendDataEmptyEvent OnSendDataEmpty;

  // Published properties. Setting a line setting to a new value while the port is open applies
  // the line settings at once; Parity and CommName take effect at the next OpenPort.
  const std::string& CommName() const { return commName_; }
  void SetCommName(const std::string& name) { commName_ = name; }
  // Where other programs' claims on a port are looked up, and this component's lock file goes;
  // takes effect at the next OpenPort.
  void SetPortClaims(PortClaims claims) { claims_ = std::move(claims); }
  const PortClaims& Claims() const { return claims_; }
  TParity Parity() const { return line_.Parity; }
  void SetParity(TParity value) { line_.Parity = value; }

  uint32_t BaudRate() const { return line_.BaudRate; }
  void SetBaudRate(uint32_t value) { SetLine(&LineSettings::BaudRate, value); }
  bool ParityCheck() const { return line_.ParityCheck; }
  void SetParityCheck(bool value) { SetLine(&LineSettings::ParityCheck, value); }
  bool Outx_CtsFlow() const { return line_.Outx_CtsFlow; }
  void SetOutx_CtsFlow(bool value) { SetLine(&LineSettings::Outx_CtsFlow, value); }
  bool Outx_DsrFlow() const { return line_.Outx_DsrFlow; }
  void SetOutx_DsrFlow(bool value) { SetLine(&LineSettings::Outx_DsrFlow, value); }
  TDtrControl DtrControl() const { return line_.DtrControl; }
  void SetDtrControl(TDtrControl value) { SetLine(&LineSettings::DtrControl, value); }
  bool DsrSensitivity() const { return line_.DsrSensitivity; }
  void SetDsrSensitivity(bool value) { SetLine(&LineSettings::DsrSensitivity, value); }
  bool TxContinueOnXoff() const { return line_.TxContinueOnXoff; }
  void SetTxContinueOnXoff(bool value) { SetLine(&LineSettings::TxContinueOnXoff, value); }
  bool Outx_XonXoffFlow() const { return line_.Outx_XonXoffFlow; }
  void SetOutx_XonXoffFlow(bool value) { SetLine(&LineSettings::Outx_XonXoffFlow, value); }
  bool Inx_XonXoffFlow() const { return line_.Inx_XonXoffFlow; }
  void SetInx_XonXoffFlow(bool value) { SetLine(&LineSettings::Inx_XonXoffFlow, value); }
  bool ReplaceWhenParityError() const { return line_.ReplaceWhenParityError; }
  void SetReplaceWhenParityError(bool value) {
    SetLine(&LineSettings::ReplaceWhenParityError, value);
  }
  bool IgnoreNullChar() const { return line_.IgnoreNullChar; }
  void SetIgnoreNullChar(bool value) { SetLine(&LineSettings::IgnoreNullChar, value); }
  TRtsControl RtsControl() const { return line_.RtsControl; }
  void SetRtsControl(TRtsControl value) { SetLine(&LineSettings::RtsControl, value); }
  uint16_t XonLimit() const { return line_.XonLimit; }
  void SetXonLimit(uint16_t value) { SetLine(&LineSettings::XonLimit, value); }
  uint16_t XoffLimit() const { return line_.XoffLimit; }
  void SetXoffLimit(uint16_t value) { SetLine(&LineSettings::XoffLimit, value); }
  TByteSize ByteSize() const { return line_.ByteSize; }
  void SetByteSize(TByteSize value) { SetLine(&LineSettings::ByteSize, value); }
  TStopBits StopBits() const { return line_.StopBits; }
  void SetStopBits(TStopBits value) { SetLine(&LineSettings::StopBits, value); }
  uint8_t XonChar() const { return line_.XonChar; }
  void SetXonChar(uint8_t value) { SetLine(&LineSettings::XonChar, value); }
  uint8_t XoffChar() const { return line_.XoffChar; }
  void SetXoffChar(uint8_t value) { SetLine(&LineSettings::XoffChar, value); }
  uint8_t ReplacedChar() const { return line_.ReplacedChar; }
  void SetReplacedChar(uint8_t value) { SetLine(&LineSettings::ReplacedChar, value); }

  // The time-outs are kept as set; see the top of comm.cpp for why no driver setting follows them.
  const CommTimeouts& Timeouts() const { return timeouts_; }
  uint32_t ReadIntervalTimeout() const { return timeouts_.ReadIntervalTimeout; }
  void SetReadIntervalTimeout(uint32_t value) { timeouts_.ReadIntervalTimeout = value; }
  uint32_t ReadTotalTimeoutMultiplier() const { return timeouts_.ReadTotalTimeoutMultiplier; }
  void SetReadTotalTimeoutMultiplier(uint32_t value) {
    timeouts_.ReadTotalTimeoutMultiplier = value;
  }
  uint32_t ReadTotalTimeoutConstant() const { return timeouts_.ReadTotalTimeoutConstant; }
  void SetReadTotalTimeoutConstant(uint32_t value) { timeouts_.ReadTotalTimeoutConstant = value; }
  uint32_t WriteTotalTimeoutMultiplier() const { return timeouts_.WriteTotalTimeoutMultiplier; }
  void SetWriteTotalTimeoutMultiplier(uint32_t value) {
    timeouts_.WriteTotalTimeoutMultiplier = value;
  }
  uint32_t WriteTotalTimeoutConstant() const { return timeouts_.WriteTotalTimeoutConstant; }
  void SetWriteTotalTimeoutConstant(uint32_t value) { timeouts_.WriteTotalTimeoutConstant = value; }

 private:
  template <typename T>
  void SetLine(T LineSettings::*field, T value) {
    if (line_.*field == value) return;
    line_.*field = value;
    if (IsOpen()) ApplyLineSettings(port_.fd(), line_);
  }

  void StartWorkers();
  void StopWorkers();
  void HandleNotification(Notification& note);

  NotificationSink& sink_;
  std::shared_ptr<NotifyTarget> notifyTarget_;
  std::string commName_ = "COM2";
  PortClaims claims_;
  LineSettings line_;
  CommTimeouts timeouts_;

  PortHandle port_;
  int closeSignal_ = -1;
  // Counts the opens; notes carry the one they were posted in.
  uint64_t session_ = 0;
  TransmitQueue transmitQueue_;
  std::thread receiveThread_;
  std::thread transmitThread_;
};

}  // namespace tarvek
