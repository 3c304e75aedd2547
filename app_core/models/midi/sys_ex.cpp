/*
 * Frames universal SysEx messages and decodes the identity reply. Parsing first runs the
 * recogniser, whose exact length check lets the later steps index the message without further
 * bounds tests.
 */
#include "app_core/models/midi/sys_ex.h"

#include <string>

namespace mix {

namespace {

constexpr std::size_t versionBegin = SysEx::identityVersionBegin;
constexpr std::size_t versionLength = SysEx::identityVersionLength;

// Reads elements 10 to 13 unchecked, so the caller must have established the 15-element length.
std::string decodeVersion(std::span<const int> msg) {
  std::string version;
  version.reserve(versionLength);
  for (std::size_t i = versionBegin; i < versionBegin + versionLength; ++i) {
    const int byte = msg[i];
    // Elements are ints, so the range is tested before the narrowing to char could hide a bad
    // value.
    if (byte < 0 || byte > 0x7F) {
      throw AsciiDecodeError("identity reply: version byte " + std::to_string(byte) +
                             " at index " + std::to_string(i) + " is not ASCII");
    }
    version.push_back(static_cast<char>(byte));
  }
  return version;
}

}  // namespace

// Body values are not checked. An empty body gives F0 F7, which isSysExMsg rejects as too short.
MidiBytes SysEx::build(const MidiBytes& body) {
  MidiBytes msg;
  msg.reserve(body.size() + 2);
  msg.push_back(startOfExclusive);
  msg.insert(msg.end(), body.begin(), body.end());
  msg.push_back(endOfExclusive);
  return msg;
}

MidiBytes SysEx::buildUnivNonRTSysEx() {
  constexpr int deviceId = 0x00;
  return build({universalNonRealTime, deviceId, generalInformation, identityRequestSubId});
}

MidiBytes SysEx::buildIdentityRequest() { return buildUnivNonRTSysEx(); }

bool SysEx::isIdentityReplyMsg(std::span<const int> msg) {
  // Element 2, the device ID, is not tested but handed on in the parsed reply.
  return isSysExMsg(msg) && msg.size() == identityReplyLength &&
         msg[1] == universalNonRealTime && msg[3] == generalInformation &&
         msg[4] == identityReplySubId;
}

std::optional<IdentityReply> SysEx::parseIdentityReply(std::span<const int> msg) {
  if (!isIdentityReplyMsg(msg)) return std::nullopt;
  return IdentityReply{
      .deviceId = msg[2],
      .manufacturerId = msg[5],
      .familyCodeLsb = msg[6],
      .familyCodeMsb = msg[7],
      .memberCodeLsb = msg[8],
      .memberCodeMsb = msg[9],
      .version = decodeVersion(msg),
  };
}

}  // namespace mix
