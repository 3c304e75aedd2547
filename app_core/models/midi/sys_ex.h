#pragma once

#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace mix {

// One MIDI message, one byte (0..255) per element, first byte first. Every
// layer from the bridge up to the screen passes messages in this form.
using MidiBytes = std::vector<int>;

// Thrown only by SysEx::parseIdentityReply when the four version bytes of
// an otherwise well-formed identity reply are not ASCII (outside 0..0x7F,
// which no byte from the MIDI input can be). AppSysEx::checkIdentityReply
// looks at the version before it parses and never throws; every other
// protocol function answers false or std::nullopt instead of throwing.
class AsciiDecodeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What a Universal Identity Reply says about the device that sent it.
// Equality compares every field in declaration order.
struct IdentityReply {
  int deviceId = 0;
  int manufacturerId = 0;
  int familyCodeLsb = 0;
  int familyCodeMsb = 0;
  int memberCodeLsb = 0;
  int memberCodeMsb = 0;
  std::string version;  // exactly four characters, as the device spells it

  bool operator==(const IdentityReply&) const = default;
};

// The System Exclusive frame shared by every message, and the universal
// identity exchange. Stateless; builders take lists, recognisers and decoders
// accept any list of integers (a MidiBytes converts implicitly) and never read
// outside it.
class SysEx {
 public:
  static constexpr int startOfExclusive = 0xF0;
  static constexpr int endOfExclusive = 0xF7;
  static constexpr int universalNonRealTime = 0x7E;
  static constexpr int generalInformation = 0x06;
  static constexpr int identityRequestSubId = 0x01;
  static constexpr int identityReplySubId = 0x02;
  static constexpr std::size_t identityReplyLength = 15;
  // Where an identity reply's four version bytes are.
  static constexpr std::size_t identityVersionBegin = 10;
  static constexpr std::size_t identityVersionLength = 4;

  SysEx() = delete;

  // F0, the body unchanged, F7.
  static MidiBytes build(const MidiBytes& body);
  static MidiBytes buildUnivNonRTSysEx();
  // F0 7E 00 06 01 F7: addressed to device 0, not to "all call".
  static MidiBytes buildIdentityRequest();

  static constexpr bool isSysExMsg(std::span<const int> msg) {
    return msg.size() >= 3 && msg.front() == startOfExclusive && msg.back() == endOfExclusive;
  }
  static bool isIdentityReplyMsg(std::span<const int> msg);
  // std::nullopt when the message is not an identity reply; throws
  // AsciiDecodeError when the version bytes are outside 0..0x7F.
  static std::optional<IdentityReply> parseIdentityReply(std::span<const int> msg);
};

}  // namespace mix
