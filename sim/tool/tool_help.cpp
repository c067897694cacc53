/*
 * Builds the usage text for -h and --help. It covers the simulator-wide options and the per-unit
 * options with their UNITS selector, the fault kinds and their trigger keys, and the timing rules
 * of the emulated line. It also describes how ports behave when no program has them open and the
 * console commands read from standard input. The fault names are filled in from FaultNamesHelp so
 * that this list and the parser's list come from one place.
 */
#include "sim/tool/fault_spec.h"
#include "sim/tool/tool_options.h"

namespace tarvek::sim::tool {

// The text is two raw string literals joined around FaultNamesHelp(), whose output sits under the
// Names heading and must end with a newline, since the next literal starts a new line.
std::string HelpText() {
  // The stated 11 us per byte follows from 8N2 at 1,000,000 baud: one start bit, eight data bits
  // and two stop bits make 11 bits, each taking 1 us. By that rule a 10-byte host frame counts as
  // received 110 us after its first byte began, and a 20-byte reply then takes 220 us on the line.
  // Its bytes still reach the pseudo-terminal no more than 1 ms after each one has ended.
  return R"(Usage: tarvek-unit-sim [OPTION]...
Simulates TarvekIFN programmer units, each with an XMC1000 chip in its socket, one per
pseudo-terminal. Prints one line per unit ("unit 1: /dev/pts/5"), then "ready", and serves the
units until SIGINT or SIGTERM (exit status 0).

Simulator:
  --units N                 units to simulate, 1 to 10 (default 1)
  --config-dir DIR          write DIR/ConfigZpg.ini listing the units' devices, for the host
  --line-rate               emulate the serial link: 1,000,000 baud 8N2, 11 us per byte each way
  --flash-ms-per-block MS   programming time of one 4 KB block (default 4 with --line-rate,
                            else 0); applied before the reply to a program command, and between
                            the programming reports of an off-line run
  --chip-read-kbps KB       how fast a unit reads its chip, in KB a second, before it answers
                            the read-checksums command (default 100 with --line-rate, else 0:
                            at once); it reads the job's programmed main flash and its data
                            flash
  --insert-every MS         every MS milliseconds, units in off-line mode get a fresh chip in
                            their socket (and their start key pressed when the job does not
                            detect chips by itself)
  --exit-after SECONDS      end by itself after SECONDS
  -h, --help                this text

Units (UNITS is "all", a unit number, or a list and ranges such as 1,3-5; an option without
UNITS applies to every unit; later options override earlier ones):
  --version [UNITS:]V       firmware version in the identification (default V1.0)
  --generic[=UNITS]         identify with the generic model name "TarvekXXX-XX", which the host
                            upgrades before use
  --upgrade-version [UNITS:]V  version after a firmware upgrade (default: --version)
  --restart-ms [UNITS:]MS   after the firmware-finish command the unit restarts: it takes in
                            nothing for MS milliseconds, then identifies with its new version
                            (default 0: back at once)
  --bare-identity[=UNITS]   the identification reply ends right after its text (no NUL byte
                            behind it)
  --offline-ack [UNITS:]echo|fa|none
                            how the off-line start is acknowledged: a reply under the command's
                            own code 0x8A (default), a reply under the code 0xFA, or no reply
  --flash-kb [UNITS:]KB     main flash of the chip, 1 to 4096 KB (default 64)
  --no-chip[=UNITS]         the socket starts empty
  --read-protected[=UNITS]  the chip is read-protected
  --write-protected[=UNITS] the chip is write-protected
  --fault UNITS:KIND[:KEY=VALUE,...]
                            inject a fault; may be repeated

Fault kinds (all but offline take the trigger keys):
  error-code      code=N             the command is not carried out; a short reply says N
  bad-check                          the reply's check word is inverted
  drop                               the command is carried out; its reply is lost
  delay           ms=N               the reply leaves N ms late
  garbage-before  bytes=HEX          the bytes go out in front of the reply's frame
  garbage-inside  bytes=HEX[,at=N]   the bytes are put into the framed reply at byte N
                                     (default 1: right behind the opening END)
  vanish                             the unit answers nothing from this command on
  ignore                             the command is neither carried out nor answered; an
                                     off-line run goes on sending its status reports
  chatter         [ms=N]             the unit answers nothing from this command on, but sends
                                     a good chip's status report every N ms (default 300)
  offline         step=S[,chip=N][,code=N][,bad-balance]
                                     in an off-line run, step S of chip N (counted from 1
                                     since off-line mode began; 0 or absent: every chip) fails
                                     with code N, and/or its report has a wrong balance byte
Trigger keys (which received command the fault fires on; none: the first command of any kind):
  cmd=NAME|N      command code        op=NAME|N    operation command with that operation
  param=N         header param        block=N      the same (data blocks: number in 1 KB units)
  nth=N           the Nth matching command (default 1)
  after=N         the same as nth=N+1 (vanish:after=3 answers three commands, then none)
  every           every matching command
  in-offline      only commands that arrive while the unit is in off-line mode (others are not
                  counted); ignore:every,in-offline is a unit that keeps reporting its off-line
                  runs (see --insert-every) but answers no command
Names:
)" + FaultNamesHelp() +
         R"(Numbers are decimal or 0x-hexadecimal.

Examples:
  tarvek-unit-sim --units 4 --config-dir /opt/tarvek --line-rate
  tarvek-unit-sim --units 2 --generic=2 --fault 1:error-code:cmd=prog-flash,block=8,code=0x2C
  tarvek-unit-sim --fault 1:vanish:after=5 --fault all:delay:op=erase,ms=300
  tarvek-unit-sim --units 2 --version V1.0 --upgrade-version V1.1 --restart-ms 800
  tarvek-unit-sim --units 2 --insert-every 1000 --fault 2:ignore:every,in-offline

Timing with --line-rate: a host frame counts as received when its closing END byte would have
arrived, 11 us per byte after the bytes before it; a reply starts once the frame is received
and any programming time has passed, and takes 11 us per byte. Its bytes go to the
pseudo-terminal in chunks, each byte no earlier than the end of its own 11 us and no more than
1 ms later; the last byte of a reply goes the moment it has ended.
Without --line-rate bytes are taken and replies sent at once. Delays and programming times are
wall-clock milliseconds; the host's time-outs are the host's own.

Ports: bytes a unit sends while no program has its port open are lost, as on a real line; when
the last program closes a port, the port is emptied, made non-exclusive and raw again.

Commands on standard input, one per line (UNITS defaults to all):
  insert [UNITS]   a fresh chip into the socket (an off-line unit that detects chips programs it)
  start [UNITS]    press the start key (an off-line unit programs the chip in its socket)
  remove [UNITS]   take the chip out
  serials [UNITS]  print "serials K: N ..." for each unit: the serial numbers its off-line runs gave
                   the chips they completed, in decimal
  chip [UNITS]     print "chip K: SIZE DIGEST" for each unit: its chip's main flash size and the
                   64-bit FNV-1a digest of its bytes, in hexadecimal
  frames [UNITS]   print "frames K: taken N, sent M, held H" for each unit: the frames it has
                   taken from the host, the bytes it has sent, and 1 while a delayed reply is
                   still held back (a reply is otherwise sent as its command is taken)
  quit             end, as on SIGTERM
)";
}

}  // namespace tarvek::sim::tool
