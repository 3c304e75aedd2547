// The System Exclusive frame and the identity exchange (SysEx, AppSysEx) on
// any list of ints: they answer false or none, the identity reply's decoder
// alone may throw its decode error (never the interface's own check), and
// the answers agree.

#include <cstddef>
#include <cstdint>

#include "app_core/models/midi/app_sys_ex.h"
#include "app_core/models/midi/sys_ex.h"
#include "fuzz/fuzz_input.h"

using namespace mix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const MidiBytes msg = fuzz::intsFrom({data, size});

  const bool sysEx = SysEx::isSysExMsg(msg);
  const bool appSysEx = AppSysEx::isSysExMsg(msg);
  fuzz::check(sysEx || !appSysEx, "a device message is a System Exclusive message");
  if (sysEx) fuzz::check(msg.front() == 0xF0 && msg.back() == 0xF7, "a System Exclusive message is framed");

  const bool identity = SysEx::isIdentityReplyMsg(msg);
  fuzz::check(sysEx || !identity, "an identity reply is a System Exclusive message");
  // The interface's own check never throws: a decode error escaping it
  // ends the run as a crash.
  const auto checked = AppSysEx::checkIdentityReply(msg);
  if (checked) {
    fuzz::check(checked->manufacturerId == AppSysEx::manufacturerId, "the family's maker");
    for (const char c : checked->version) fuzz::check(c >= 0x20 && c <= 0x7E, "a version is printable ASCII");
  }
  try {
    const auto reply = SysEx::parseIdentityReply(msg);
    fuzz::check(reply.has_value() == identity, "the identity reply decoder agrees with its recogniser");
    if (reply) {
      fuzz::check(reply->version.size() == 4, "a version has four characters");
      fuzz::check(reply->deviceId == msg[2] && reply->manufacturerId == msg[5], "fields come from their bytes");
    }
    fuzz::check(!checked || checked == reply, "a reply from the family is the reply");
  } catch (const AsciiDecodeError&) {
    fuzz::check(identity, "the decode error only on an identity reply");
    fuzz::check(!checked, "no identity of the family whose version is not ASCII");
  }
  return 0;
}
