/*
 * Builds the title from whichever kind of setting the slot holds: a channel setting gets the
 * channel's number in front, a common one stands alone.
 */
#include "app_core/providers/history/setting_title.h"

namespace mix {

namespace {

std::string channelSettingTitle(ChannelSetting setting) {
  // Without a default label the compiler can warn when a new member has no title here; a value
  // outside the enum gives an empty string.
  switch (setting) {
    case ChannelSetting::directMonitorLevel: return "direct monitor level";
    case ChannelSetting::directMonitorPan: return "direct monitor pan";
    case ChannelSetting::streamingLevel: return "streaming level";
    case ChannelSetting::streamingPan: return "streaming pan";
    case ChannelSetting::magnification: return "magnification";
  }
  return {};
}

std::string commonSettingTitle(CommonSetting setting) {
  switch (setting) {
    case CommonSetting::musicStreamingSw: return "Mode";
    case CommonSetting::loopbackSw: return "Loopback";
    case CommonSetting::headphoneBSelect: return "Headphone B source";
  }
  return {};
}

}  // namespace

std::string settingTitle(const SetupSlot& slot) {
  // Channels count from 0 in the slot and from 1 on screen: channel 2 with streamingPan reads
  // "Channel 3 streaming pan".
  if (const auto* channel = std::get_if<ChannelSetting>(&slot.group.setting))
    return "Channel " + std::to_string(slot.channel.value_or(0) + 1) + " " + channelSettingTitle(*channel);
  return commonSettingTitle(std::get<CommonSetting>(slot.group.setting));
}

}  // namespace mix
