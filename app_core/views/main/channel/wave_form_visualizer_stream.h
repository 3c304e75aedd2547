#pragma once

#include <optional>

#include "app_core/providers/device_initialization_service.h"
#include "app_core/providers/parameter/parameter_service.h"
#include "app_core/views/main/channel/wave_data_list.h"

namespace mix {

// What a channel's waveform container is rebuilt from: while the link is
// initialised, the channel's ring of the last 112 samples with the channel's
// magnification setting; none (no data) while it is not. Every
// initialisation starts a fresh ring, so the sweep restarts at the left.
Stream<std::optional<WaveFormVisualizerData>> waveFormVisualizerStream(ParameterService& parameters,
                                                                       DeviceInitializationService& initialization,
                                                                       int channel);

}  // namespace mix
