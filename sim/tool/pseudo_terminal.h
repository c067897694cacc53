#pragma once

#include <string>

#include "sim/tool/unique_fd.h"

namespace tarvek::sim::tool {

// A pseudo-terminal whose slave side is the serial port a host opens to reach a simulated unit;
// the simulator reads and writes the master side (non-blocking).
//
// The simulator keeps a slave descriptor of its own open for the terminal's whole life, so the
// master never sees a hang-up while no host has the port open, and the port's settings stay. It
// never reads through it. The host's opens and closes are counted from outside (OpenWatch): when
// the last host closes the port, it is left as a real port is after its last close — nothing
// unread in it, not exclusive any more (a pseudo-terminal keeps a TIOCEXCL after the close of the
// descriptor that set it, for as long as its master is open) — and back in raw mode. That happens
// as soon as the simulator hears of the close, so a program that sets TIOCEXCL, closes and reopens
// at once without clearing it first can still find the port busy for that moment.
class PseudoTerminal {
 public:
  // Throws std::system_error when the terminal cannot be made.
  PseudoTerminal();

  int Master() const { return master_.Get(); }
  const std::string& DevicePath() const { return path_; }

  // Without a watch on the opens and closes the port counts as always open.
  void SetOpensWatched(bool watched) { opensWatched_ = watched; }
  void NoteHostOpened() { ++hostOpens_; }
  void NoteHostClosed();
  bool HostHasItOpen() const { return !opensWatched_ || hostOpens_ > 0; }
  // Called after each batch of noted opens and closes: when the last host has gone, leaves the
  // port as its last close would. A close followed at once by a new open (a host reopening) is
  // not a release.
  void SettleOpens();

 private:
  void ApplyRawSettings();

  UniqueFd master_;
  UniqueFd slave_;
  std::string path_;
  bool opensWatched_ = false;
  int hostOpens_ = 0;
  bool closedSinceSettled_ = false;
};

}  // namespace tarvek::sim::tool
