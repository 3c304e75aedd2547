#pragma once

#include <optional>
#include <span>

#include "app_core/models/midi/sys_ex.h"
#include "app_core/models/parameter.h"

namespace mix {

// The interface's own messages: F0 52 00 00, a function code, data, F7.
// Stateless, like SysEx.
class AppSysEx {
 public:
  static constexpr int manufacturerId = 0x52;
  static constexpr int familyCodeLsb = 0x72;
  static constexpr int familyCodeMsb = 0x00;
  static constexpr int memberCodeMsb = 0x00;
  static constexpr std::size_t headerLength = 5;  // F0 52 00 00 code

  AppSysEx() = delete;

  static MidiBytes build(FunctionCode functionCode, const MidiBytes& data = {});
  static MidiBytes buildIdentityRequest();
  // Checks the frame and the fixed header; the function code is left to the
  // message kinds that build on this.
  static constexpr bool isSysExMsg(std::span<const int> msg) {
    return SysEx::isSysExMsg(msg) && msg.size() >= headerLength + 1 && msg[1] == manufacturerId &&
           msg[2] == 0x00 && msg[3] == 0x00;
  }
  // The reply, only when it comes from this device family (either model:
  // which one is connected is decided by the port names) and its version is
  // four printable ASCII characters (0x20..0x7E), as the interface spells
  // it ("1.00"). Anything else is not the interface's identity and is
  // std::nullopt, as a reply of another device is; never throws.
  static std::optional<IdentityReply> checkIdentityReply(std::span<const int> msg);
};

}  // namespace mix
