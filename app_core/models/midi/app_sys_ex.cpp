#include "app_core/models/midi/app_sys_ex.h"

#include <algorithm>

#include "app_core/models/model_description.h"

namespace mix {

namespace {

constexpr int deviceId = 0x00;

// Every model's member of the family is accepted whatever model the program
// serves, because the model is told apart by the port names.
bool aMemberOfTheFamily(int memberCode) {
  const auto models = modelDescriptions();
  return std::any_of(models.begin(), models.end(),
                     [memberCode](const ModelDescription& m) { return m.memberCode == memberCode; });
}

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
      aMemberOfTheFamily(reply->memberCodeLsb) &&
      reply->memberCodeMsb == memberCodeMsb;
  if (!fromThisFamily) return std::nullopt;
  return reply;
}

}  // namespace mix
