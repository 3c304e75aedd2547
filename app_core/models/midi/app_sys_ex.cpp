#include "app_core/models/midi/app_sys_ex.h"

namespace mix {

namespace {

constexpr int deviceId = 0x00;
// The two members of the family; both are accepted whatever the build's
// target, because the model is told apart by the port names.
constexpr int firstMemberCode = 0x08;
constexpr int secondMemberCode = 0x09;

}  // namespace

MidiBytes AppSysEx::build(FunctionCode functionCode, const MidiBytes& data) {
  MidiBytes msg;
  msg.reserve(headerLength + data.size() + 1);
  msg.insert(msg.end(), {SysEx::startOfExclusive, manufacturerId, 0x00, 0x00, code(functionCode)});
  msg.insert(msg.end(), data.begin(), data.end());
  msg.push_back(SysEx::endOfExclusive);
  return msg;
}

MidiBytes AppSysEx::buildIdentityRequest() { return SysEx::buildIdentityRequest(); }

std::optional<IdentityReply> AppSysEx::checkIdentityReply(std::span<const int> msg) {
  if (!SysEx::isIdentityReplyMsg(msg)) return std::nullopt;
  // A control character or a byte outside 7 bits is no version of the
  // interface's: taken, it would be shown as an empty or garbled firmware
  // and the interface's real reply after it ignored.
  const auto version = msg.subspan(SysEx::identityVersionBegin, SysEx::identityVersionLength);
  for (const int byte : version)
    if (byte < 0x20 || byte > 0x7E) return std::nullopt;
  auto reply = SysEx::parseIdentityReply(msg);
  if (!reply) return std::nullopt;
  const bool fromThisFamily =
      reply->deviceId == deviceId && reply->manufacturerId == manufacturerId &&
      reply->familyCodeLsb == familyCodeLsb && reply->familyCodeMsb == familyCodeMsb &&
      (reply->memberCodeLsb == firstMemberCode || reply->memberCodeLsb == secondMemberCode) &&
      reply->memberCodeMsb == memberCodeMsb;
  if (!fromThisFamily) return std::nullopt;
  return reply;
}

}  // namespace mix
